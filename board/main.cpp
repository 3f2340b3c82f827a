// olm-board: a small BBS around the door, so that callers in two
// terminals can send each other online messages (see board.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/settings.h"
#include "kit/session/globals.h"
#include "platform/dos/dos.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(BoardUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("olm-board " OLM_VERSION "\n", stdout);
        return 0;
    }
    BoardSettings settings;
    std::string error;
    if (!ParseBoardSettings(argc, argv, settings, error) || !DosClockSetup(error) || !DosDriveSetup(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The display language's expansion keeps its page count in a session record.
    AllocateKitBlocks();
    Board board;
    if (!board.Open(settings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "olm-board: callers on %s:%d get nodes %d to %d\n", settings.bindAddress.c_str(),
                 settings.port, settings.firstNode, settings.lastNode);
    board.Run();
    ReleaseKitBlocks();
    return 0;
}
