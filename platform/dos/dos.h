// DOS services: file names, files with DOS error numbers, directory search,
// clock, environment and exit, backed by the host system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// DOS error numbers the kit reports.
constexpr int DosOk = 0;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyFiles = 4;
constexpr int DosAccessDenied = 5;
constexpr int DosLockViolation = 33;  // another process held the file's lock too long
constexpr int DosReadPastEnd = 100;
constexpr int DosDiskWriteError = 101;
constexpr int DosFileNotOpen = 103;
constexpr int DosNotOpenForInput = 104;
constexpr int DosNotOpenForOutput = 105;
// Not a DOS number: a wait for a lock that its caller called off (the
// session is ending).
constexpr int DosWaitCalledOff = -1;

// Turns a DOS name into a host path: "\" becomes "/", a drive letter X: is
// replaced by the folder that TAVERN_DRIVE_X names, and each component is
// looked up exactly and then case-insensitively. For a name to be created
// the last component may be missing; it keeps the spelling the kit wrote.
// Returns 0 or a DOS error number (2 for a missing file, 3 for a missing
// folder or an unset drive).
int DosHostPath(std::string_view dosName, std::string& hostPath, bool forCreate);
// Checks every TAVERN_DRIVE_A .. TAVERN_DRIVE_Z that is set: each must name
// an existing folder. False with a one-line message naming the setting.
bool DosDriveSetup(std::string& error);
// The setting a DOS name's drive lacks ("TAVERN_DRIVE_C" for C:\TAVERN
// without TAVERN_DRIVE_C); empty when the name has no drive letter or its
// drive is set.
std::string DosUnsetDriveSetting(std::string_view dosName);
// Whether every one of the names (plain names of one folder, none empty)
// is missing as the name lookup last found it, with one look at their
// folder's modification time for all of them: a door looks for each of
// its missing banners in every variant at every turn. False when that
// cannot tell (a name not yet looked up, another folder, a folder that
// changed), so that the caller looks the names up as it would.
bool DosNamesKnownMissing(std::initializer_list<std::string_view> dosNames);
// Forgets the folders and folder listings the name lookup has kept: a run
// starts with none.
void DosForgetFolders();

// An open file. Reads are buffered so that byte- and line-wise reading costs
// a few system calls per file, not one per byte.
struct DosFile {
    int fd = -1;
    std::string name;                      // the DOS name, for error reports
    std::vector<unsigned char> buf;        // a host file's read buffer
    const unsigned char* bytes = nullptr;  // the bytes read ahead: buf's, or the held content
    std::size_t pos = 0, end = 0;
    bool atEof = false;
    bool held = false;                               // its bytes are held in memory (DosHoldFileContent)
    std::shared_ptr<const std::string> heldContent;  // kept while the file is open
    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();
};

// Each open returns 0 or a DOS error number (2 missing file, 3 missing
// folder, 5 access denied) and leaves f closed on failure.
int DosOpenRead(DosFile& f, std::string_view dosName);
int DosCreate(DosFile& f, std::string_view dosName);      // create or truncate
int DosOpenAppend(DosFile& f, std::string_view dosName);  // existing file, writes go to its end
int DosOpenUpdate(DosFile& f, std::string_view dosName);  // for writing, created if missing, not truncated
int DosClose(DosFile& f);                                 // 0, 103 when not open, 101 for a failed delayed write
// Whether f holds an open file.
inline bool DosIsOpen(const DosFile& f) { return f.fd >= 0 || f.held; }

// Reads exactly size bytes; 100 when the file holds fewer.
int DosReadRecord(DosFile& f, void* data, std::size_t size);
// Writes all bytes in one write; 101 when they could not all be written,
// and then none of them stays at the end of a regular file.
int DosWrite(DosFile& f, const void* data, std::size_t size);
int DosWriteAt(DosFile& f, std::uint64_t offset, const void* data, std::size_t size);
int DosTruncate(DosFile& f, std::uint64_t size);
// Writes text followed by CR LF.
int DosWriteLine(DosFile& f, std::string_view text);
// Reads one line ending at CR LF (a lone LF or CR LF); a line longer than
// maxLen keeps its first maxLen characters and the rest is skipped. A CR not
// followed by LF stays in the line. At the end of the file: 0, empty line.
int DosReadLine(DosFile& f, std::string& line, std::size_t maxLen);
// Byte-wise reading for display files; a byte already in the buffer is
// taken inline, the rest refills it.
int DosReadByteRefill(DosFile& f, unsigned char& b);
bool DosPeekByteRefill(DosFile& f, unsigned char& b);
inline int DosReadByte(DosFile& f, unsigned char& b) {
    if (f.pos < f.end) {
        b = f.bytes[f.pos++];
        return DosOk;
    }
    return DosReadByteRefill(f, b);
}
inline bool DosPeekByte(DosFile& f, unsigned char& b) {  // false at the end
    if (f.pos < f.end) {
        b = f.bytes[f.pos];
        return true;
    }
    return DosPeekByteRefill(f, b);
}
bool DosEof(DosFile& f);  // nothing more to read
// The bytes read ahead and not yet taken, refilled when none are left;
// empty at the end of the file (or when a read fails). DosSkip takes n of
// them, so a reader can go through the file a block at a time.
inline std::string_view DosBuffered(DosFile& f) {
    unsigned char b = 0;
    if (f.pos >= f.end && !DosPeekByteRefill(f, b)) return {};
    return std::string_view(reinterpret_cast<const char*>(f.bytes) + f.pos, f.end - f.pos);
}
inline void DosSkip(DosFile& f, std::size_t n) { f.pos += n; }

// Directory search for normal files; "*" and "?" match case-insensitively;
// folders and hidden files (a leading dot) never match.
bool DosFindFirst(std::string_view pattern);

// A failed checked operation: one "Runtime error N: what: NAME" line on the
// local console (what empty: the plain words of N, so a missing file gives
// "Runtime error 2: file not found: C:\TAVERN\CONFDATA.3"), then the process
// ends with N.
[[noreturn]] void RuntimeError(int code, std::string_view what, std::string_view dosName);
// Plain-words description of a DOS error number ("file not found").
const char* DosErrorText(int code);
// Ends the run through RuntimeError when err is not 0.
void CheckIo(int err, std::string_view what, std::string_view dosName);

// The clock: the system clock, or the test clock of TAVERN_CLOCK running
// TAVERN_CLOCK_RATE times faster.
struct DosDateTime {
    int year, month, day, hour, minute, second, hundredths;
};
DosDateTime DosNow();  // the clock's date and time of day
// Milliseconds of the clock's time until its next minute begins (at most
// 60000): a wait this long ends in the new minute, never before it.
int DosMsToNextMinute();
double DosClockRate();
// Host milliseconds for ms of the clock's time.
double DosHostMs(double clockMs);
// Waits ms of the clock's time (output is flushed first through the
// before-wait hook).
void DosDelay(int ms);
void DosSetBeforeWaitHook(void (*hook)());
// Reads TAVERN_CLOCK / TAVERN_CLOCK_RATE; false with a one-line message on
// bad settings.
bool DosClockSetup(std::string& error);

// An environment variable's value (empty when unset); whether it is set.
std::string DosGetEnv(std::string_view name);
bool DosHasEnv(std::string_view name);

// Ends the process with code after running the exit hooks in reverse order
// (host view end, screen dump, line flush).
[[noreturn]] void DosExit(int code);
void DosAtExit(void (*hook)());

// Where console lines of the DOS layer (runtime errors) go; standard error
// until the machine points it at the local console.
void DosSetConsoleWriter(void (*writer)(std::string_view line));
void DosConsoleLine(std::string_view line);

// Test seam for the fuzz targets: opening the host file at hostPath for
// reading gives these bytes, held in memory, in place of the file's own.
// The file must exist: the name lookup and the existence tests stay the
// host's, and so does every write. The same path again replaces the bytes
// for the opens that follow; a file already open keeps reading the bytes it
// was opened with.
void DosHoldFileContent(const std::string& hostPath, std::string_view bytes);

// Opens for appending, creating the file when it is missing, in one step:
// writers on several nodes appending at the same moment never truncate or
// overwrite each other's data.
int DosOpenAppendOrCreate(DosFile& f, std::string_view dosName);

// Replaces the file's content whole: written to a temporary file in its
// folder, then renamed over it, so no reader ever meets the file empty or
// short and a failed write (a full disk) leaves the old content. What stands
// at the name must be a regular file this process may write, and not a
// symlink (5, and nothing written). The host form is for files named by a
// host path (the screen dump).
int DosReplaceFile(std::string_view dosName, const void* data, std::size_t size);
int DosReplaceHostFile(const std::string& host, const void* data, std::size_t size);

// Whole-file fcntl write lock on an open file, as every writer and reader of
// a shared message file takes it: tried without blocking, then again every
// DosLockRetryMs of the clock (each pause through DosDelay, so the lines are
// served), for at most DosLockWaitMs of the clock. callOff, when given, is
// asked before every pause; true ends the wait with DosWaitCalledOff (the
// kit passes its test for a lost carrier or a requested end). 33 when the
// lock was not free in time, 5 when the file system cannot lock (an NFS
// mount without its lock manager). Closing the file releases the lock.
constexpr int DosLockRetryMs = 100;
constexpr int DosLockWaitMs = 30000;
int DosLockWrite(DosFile& f, bool (*callOff)());
int DosUnlock(DosFile& f);
// Appends data at the end of the file (created when missing) in one write
// under that lock, so nodes on one machine or on several sharing the tree
// over NFS or SMB never interleave, and a reader that locks never sees a
// cut block. When a reader took the file away by renaming it while this
// writer waited, the data goes to the new file at the name. On a failure
// step names what failed: "open", "write" or "close", or "" for the lock
// (33 says it in its own words).
int DosAppendLocked(std::string_view dosName, const void* data, std::size_t size, bool (*callOff)(),
                    const char** step = nullptr);
