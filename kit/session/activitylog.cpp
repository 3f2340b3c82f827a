// The per-node activity log LOG<node>.TXT.
#include "kit/session/activitylog.h"

#include <string>

#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

const std::string Dashes(29, '-');

// "hh:mm:ss  text", or for an empty text the dashed separator with date
// and time. Built whole so that nothing of a long text is cut.
std::string LogLine(const Str255& text) {
    if (text.empty()) return Dashes + DateText().str() + " " + TimeText().str() + Dashes;
    return TimeText().str() + "  " + text.str();
}

// Out of line: a local session (which logs nothing) makes none of its
// texts.
[[gnu::noinline]] void AppendLogLine(const Str255& text) {
    Str255 name = Config.LogDir + "\\LOG" + IntToText(DoorInfo.NodeNumber, 0) + ".TXT";
    // Errors lose the line and nothing else: the log is for the sysop only.
    DosFile f;
    if (DosOpenAppendOrCreate(f, name.view()) != DosOk) return;
    DosWriteLine(f, LogLine(text));
    DosClose(f);
}

}  // namespace

void WriteLog(const Str255& text) {
    if (!DoorInfo.LocalMode) AppendLogLine(text);
}
