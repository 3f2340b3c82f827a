// The door's answers for a person at a shell, who asks before the BBS's
// files and settings are in place.
#include "door/usage.h"

#include <cstdio>
#include <string_view>

namespace {

// The adjacent literals join into one string. Since fputs adds no newline, each line carries its
// own.
constexpr char Usage[] =
    "Usage: olm NODE [QUICK]\n"
    "The online-message door of a multi-node BBS. The BBS runs it for the\n"
    "caller on node NODE (1-225), in the folder of its display files (OLM*);\n"
    "QUICK leaves the string table unread.\n"
    "\n"
    "Settings (environment):\n"
    "  TAVERN=C:\\TAVERN        the BBS home directory (required)\n"
    "  TAVERN_DRIVE_X=FOLDER   the host folder that is drive X:\n"
    "  TAVERN_COMn=LINE        what COM port n (1-8) is connected to:\n"
    "                            nullmodem port:2323   a TCP port for one caller\n"
    "                            nullmodem socket:N    a connected socket handed over\n"
    "                            nullmodem server:HOST port:N   a connection out\n"
    "                            stdio                 standard input and output\n"
    "                            direct realport:/dev/ttyS0     a serial port\n"
    "                          with telnet:0|1, utf8:0|1, bind:ADDR, carrier:on,\n"
    "                          base:ADDR irq:N\n"
    "  TAVERN_CONSOLE=tty|none|DEVICE   where the sysop's view is\n"
    "  TAVERN_SCREEN_ROWS=N    rows of the local screen (25 to 60)\n"
    "  TAVERN_SCREEN_DUMP=FILE the local screen at exit and on SIGUSR1\n"
    "  TAVERN_CLOCK, TAVERN_CLOCK_RATE   a clock of its own, for tests\n"
    "\n"
    "The manual: man olm. The sysop's guide: docs/guide.md of the sources.\n";

}  // namespace

// Needs only the C library, because main calls it before KitMain has set anything up; on true,
// main returns at once.
bool AnswerUsageRequest(int argc, char** argv) {
    // A BBS call such as "olm 3 QUICK" has argc 3 and leaves here. The null test must come before
    // the string_view, which may not be built from a null pointer.
    if (argc != 2 || argv[1] == nullptr) return false;
    const std::string_view arg = argv[1];
    // The match is exact and case-sensitive, so "--Help" is not taken as a request.
    if (arg == "--help" || arg == "-h") {
        std::fputs(Usage, stdout);
        return true;
    }
    if (arg == "--version") {
        // OLM_VERSION must be a string literal, since the compiler joins it to its neighbours.
        std::fputs("olm " OLM_VERSION "\n", stdout);
        return true;
    }
    // A plain "olm 3" gets this far, and main goes on to start the door.
    return false;
}
