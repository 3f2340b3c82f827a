// olm: the online-message door. The BBS runs it as "olm <node> [QUICK]".
#include "door/message.h"
#include "door/screencheck.h"
#include "door/usage.h"
#include "kit/session/startup.h"
#include "platform/machine/machine.h"

// The signals are caught before any code of the program runs, the start-up
// of its libraries included: a BBS's SIGTERM or a sysop's SIGUSR1 in the
// first moments must not kill the door. (Only the C library's own set-up
// comes before this; in the static program, its entry notes these signals
// even before that, platform/machine/early_signals.cpp.)
[[gnu::used, gnu::section(".preinit_array")]] static void (*const CatchSignalsFirst)() = PlatformCatchSignals;

int main(int argc, char** argv) {
    if (AnswerUsageRequest(argc, argv)) return 0;
    WarnWithoutDisplayFiles();
    KitMain(argc, argv);
    RunDoor();
    return 0;
}
