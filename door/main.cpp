// olm: the online-message door. The BBS runs it as "olm <node> [QUICK]".
#include "door/message.h"
#include "door/screencheck.h"
#include "door/usage.h"
#include "kit/session/startup.h"

int main(int argc, char** argv) {
    if (AnswerUsageRequest(argc, argv)) return 0;
    WarnWithoutDisplayFiles();
    KitMain(argc, argv);
    RunDoor();
    return 0;
}
