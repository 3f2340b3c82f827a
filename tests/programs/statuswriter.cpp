// statuswriter: rewrites one node's status file over and over, the way the
// kit does when a chat starts and when the door closes, for tests that read
// the file from other processes at the same moment.
//   statuswriter <SystemDir> <node> <count>
// Each rewrite has another status code and activity text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: statuswriter <SystemDir> <node> <count>\n");
        return 2;
    }
    Config.SystemDir.Set(argv[1]);
    ThisNode = static_cast<std::uint8_t>(std::atoi(argv[2]));
    DoorInfo.UserName.Set("STATUS WRITER");
    DoorInfo.UserLocation.Set("EVERYWHERE");
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        std::string activity(static_cast<std::size_t>(i % 21), 'a' + static_cast<char>(i % 26));
        WriteNodeStatus(static_cast<std::uint8_t>(i % 33), Str255(activity));
    }
    return 0;
}
