// Failed checked operations: the "Runtime error" line on the local console
// and the end of the run with the error number.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos.h"

namespace {

// Reports a failed DOS operation as one console line, then passes its error number to DosExit.
// CheckIo lets DosOk through and hands any other code to RuntimeError, which builds the line and
// sends it through consoleWriter. That pointer is shared state, so a replacement writer receives
// only lines sent after it is set.
void WriteToStandardError(std::string_view line) {
    std::string out(line);
    out += '\n';
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero also stops the loop, since retrying without progress could spin forever; the
        // unwritten rest is dropped.
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void (*consoleWriter)(std::string_view) = WriteToStandardError;

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText ErrorTexts[] = {
    {DosFileNotFound, "file not found"},
    {DosPathNotFound, "path not found"},
    {DosTooManyFiles, "too many open files"},
    {DosAccessDenied, "file access denied"},
    {DosLockViolation, "file stayed locked by another process"},
    {DosReadPastEnd, "disk read error"},
    {DosDiskWriteError, "disk write error"},
    {DosFileNotOpen, "file not open"},
    {DosNotOpenForInput, "file not open for input"},
    {DosNotOpenForOutput, "file not open for output"},
};

}  // namespace

void DosSetConsoleWriter(void (*writer)(std::string_view line)) {
    // Null restores standard error, so consoleWriter is callable without a check.
    consoleWriter = writer ? writer : WriteToStandardError;
}

void DosConsoleLine(std::string_view line) { consoleWriter(line); }

const char* DosErrorText(int code) {
    for (const ErrorText& e : ErrorTexts)
        if (e.code == code) return e.text;
    return "I/O error";
}

void RuntimeError(int code, std::string_view what, std::string_view dosName) {
    std::string line = "Runtime error " + std::to_string(code) + ": ";
    // The caller's words replace the table's text: code 5 with empty what and dosName A.DAT gives
    // "Runtime error 5: file access denied: A.DAT".
    line += what.empty() ? std::string_view(DosErrorText(code)) : what;
    if (!dosName.empty()) {
        line += ": ";
        line += dosName;
    }
    DosConsoleLine(line);
    DosExit(code);
}

void CheckIo(int err, std::string_view what, std::string_view dosName) {
    if (err != DosOk) RuntimeError(err, what, dosName);
}
