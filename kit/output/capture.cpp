// The capture file: a text copy of the session's output, open while
// CaptureOn is set.
//
// Output is collected in a buffer of 4 KiB and written when the buffer is
// full, when the file is closed and when the process ends, so that a
// display file costs a few writes, not several per line. Every write is
// checked: one that fails (a full disk, a vanished folder) ends the run with
// runtime error 101 naming the file, the way every other checked write of
// the kit ends it, so the copy is never silently incomplete. A write while
// the file is not open is error 103.
#include "kit/output/capture.h"

#include <string>

#include "kit/session/globals.h"
#include "kit/util/move_bytes.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t CaptureBufferSize = 4096;

DosFile captureFile;
std::string captureName;  // the DOS name, also for a report after the close
// Written, not yet on the disk: up to CaptureBufferSize bytes and one more
// text of up to as many (a longer one is written by itself). Made at the
// first open and kept for the run (the exit flush may still use it): a
// node that never captures has no buffer.
constexpr std::size_t PendingBytes = 2 * CaptureBufferSize;
char* pending = nullptr;
std::size_t pendingSize = 0;

void CheckOpen() {
    if (!DosIsOpen(captureFile)) CheckIo(DosFileNotOpen, "write", captureName);
}

// The buffer is emptied before the write, so a failure reported from here
// (which ends the process and runs the exit flush) is not written twice.
int FlushPending() {
    if (pendingSize == 0 || !DosIsOpen(captureFile)) return DosOk;
    const std::size_t n = pendingSize;
    pendingSize = 0;
    return DosWrite(captureFile, pending, n);
}

void FlushChecked() { CheckIo(FlushPending(), "write", captureName); }

// At the end of the process (a runtime error elsewhere, say) the last
// output still reaches the file; the process ends anyway, so a failure here
// is not reported again.
void FlushAtExit() { FlushPending(); }

void Append(std::string_view text) {
    CheckOpen();
    if (text.size() > PendingBytes - pendingSize) {
        FlushChecked();
        CheckIo(DosWrite(captureFile, text.data(), text.size()), "write", captureName);
        return;
    }
    MoveBytes(pending + pendingSize, text.data(), text.size());
    pendingSize += text.size();
    if (pendingSize >= CaptureBufferSize) FlushChecked();
}

}  // namespace

void OpenCaptureFile(std::string_view name, std::string_view testName) {
    static bool exitHookSet = false;
    if (!exitHookSet) {
        DosAtExit(FlushAtExit);
        exitHookSet = true;
    }
    if (DosIsOpen(captureFile)) CloseCaptureFile(false);
    captureName = std::string(name);
    if (pending == nullptr) pending = new char[PendingBytes];
    pendingSize = 0;
    const bool exists = FileExists(Str255(testName));
    const int err = exists ? DosOpenAppend(captureFile, name) : DosCreate(captureFile, name);
    CheckIo(err, exists ? "append" : "create", name);
}

void OpenCaptureFileForNode() {
    Str255 name = Config.LogDir + "\\TAVCAP.";
    name += IntToText(DoorInfo.NodeNumber, 0);
    OpenCaptureFile(name.view(), name.view());
}

void CloseCaptureFile(bool ignoreErrors) {
    if (!DosIsOpen(captureFile)) return;
    const int flushed = FlushPending();
    if (!ignoreErrors) CheckIo(flushed, "write", captureName);
    const int closed = DosClose(captureFile);
    if (!ignoreErrors) CheckIo(closed, "close", captureName);
}

void CaptureWrite(std::string_view text) { Append(text); }

void CaptureWriteLine(std::string_view text) {
    Append(text);
    Append("\r\n");
}

bool CaptureIsOpen() { return DosIsOpen(captureFile); }
