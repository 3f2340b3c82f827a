// The capture file: a text copy of the session's output, open while
// CaptureOn is set.
//
// Every operation on it is checked. A write that fails (a full disk, a
// vanished folder) ends the run with runtime error 101 naming the file, the
// way every other checked write of the kit ends it: the copy is never
// silently incomplete. A write while the file is not open is error 103.
#include "kit/output/capture.h"

#include <string>

#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

DosFile captureFile;
std::string captureName;  // the DOS name, also for a report after the close

void CheckOpen() {
    if (!DosIsOpen(captureFile)) CheckIo(DosFileNotOpen, "write", captureName);
}

}  // namespace

void OpenCaptureFile(std::string_view name, std::string_view testName) {
    if (DosIsOpen(captureFile)) CloseCaptureFile(false);
    captureName = std::string(name);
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
    const int err = DosClose(captureFile);
    if (!ignoreErrors) CheckIo(err, "close", captureName);
}

void CaptureWrite(std::string_view text) {
    CheckOpen();
    if (text.empty()) return;
    CheckIo(DosWrite(captureFile, text.data(), text.size()), "write", captureName);
}

void CaptureWriteLine(std::string_view text) {
    CheckOpen();
    CheckIo(DosWriteLine(captureFile, text), "write", captureName);
}

bool CaptureIsOpen() { return DosIsOpen(captureFile); }
