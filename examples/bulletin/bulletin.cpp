// bulletin: a small door on the olm door kit. The BBS runs it as
// "bulletin <node>" in the folder that holds its display file BULLETIN; it
// shows the file to the caller a page at a time, waits for a key and hands
// the caller back to the BBS.
#include <kit/output/display.h>
#include <kit/output/output.h>
#include <kit/session/globals.h>
#include <kit/session/startup.h>

int main(int argc, char** argv) {
    // The settings, the BBS's records for this node and the caller's line.
    // A start-up error is reported on the sysop's screen and ends the
    // program here with exit code 1.
    KitMain(argc, argv);

    // A more prompt after every full page of the caller's screen.
    Session->PagePause = 1;
    Session->LinesShown = 1;

    // BULLETIN.PCB, or else BULLETIN.ANS or .ASC by the caller's terminal,
    // with its @-macros and colour codes expanded.
    ShowDisplayFile("BULLETIN");

    // The BBS's "press a key" text (string table entry 71); waits for a key.
    PausePrompt();

    // The normal end: capture file, memory and port released. The caller
    // stays connected and goes back to the BBS.
    CloseKit();
    return 0;
}
