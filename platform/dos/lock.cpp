// fcntl locks on shared message files, and the locked append through which
// every node adds a block to another node's online-message file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace {

// Times a reader may take the file away (rename or remove it) between this
// writer's open and its lock before the append gives up with 33; a reader
// takes the file at most once for each change it sees.
constexpr int MaxTakenRetries = 1000;

bool SetLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file, however far it grows
    int rc;
    do rc = fcntl(fd, F_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether the open file is still the one the name leads to.
bool StillAtName(const DosFile& f, std::string_view dosName) {
    std::string host;
    if (DosHostPath(dosName, host, false) != DosOk) return false;
    struct stat atName, open;
    if (lstat(host.c_str(), &atName) != 0 || fstat(f.fd, &open) != 0) return false;
    return atName.st_dev == open.st_dev && atName.st_ino == open.st_ino;
}

// The lock wait, with the time already waited for this lock carried over
// (an append that starts again on a new file keeps its one limit).
int LockWithin(DosFile& f, bool (*callOff)(), int& waitedMs) {
    if (f.fd < 0) return DosFileNotOpen;
    for (;; waitedMs += DosLockRetryMs) {
        if (SetLock(f.fd, F_WRLCK)) return DosOk;
        // Anything but "held by another process" (ENOLCK: no lock manager
        // on the share) cannot get better by waiting.
        if (errno != EACCES && errno != EAGAIN) return DosAccessDenied;
        if (waitedMs >= DosLockWaitMs) return DosLockViolation;
        if (callOff && callOff()) return DosWaitCalledOff;
        DosDelay(DosLockRetryMs);
    }
}

}  // namespace

int DosLockWrite(DosFile& f, bool (*callOff)()) {
    int waitedMs = 0;
    return LockWithin(f, callOff, waitedMs);
}

int DosUnlock(DosFile& f) {
    if (f.fd < 0) return DosFileNotOpen;
    return SetLock(f.fd, F_UNLCK) ? DosOk : DosLockViolation;
}

int DosAppendLocked(std::string_view dosName, const void* data, std::size_t size, bool (*callOff)(),
                    const char** step) {
    const char* unused;
    const char*& failed = step ? *step : unused;
    int waitedMs = 0;
    for (int attempt = 0;; ++attempt) {
        DosFile f;
        failed = "open";
        int err = DosOpenAppendOrCreate(f, dosName);
        if (err != DosOk) return err;
        // A lock held too long is reported in the error's own words.
        failed = "";
        err = LockWithin(f, callOff, waitedMs);
        if (err != DosOk) return err;
        // Never written into a file a reader has taken away: the block would
        // be lost with it.
        if (!StillAtName(f, dosName)) {
            if (attempt == MaxTakenRetries) return DosLockViolation;
            continue;
        }
        failed = "write";
        err = DosWrite(f, data, size);
        if (err != DosOk) return err;
        failed = "close";
        return DosClose(f);
    }
}
