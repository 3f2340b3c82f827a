// fcntl locks on shared message files, and the locked append through which
// every node adds a block to another node's online-message file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace {

// Renames that can overtake one append before it lands; a reader takes the
// file away at most once per block it shows.
constexpr int MaxRenamedRetries = 16;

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

}  // namespace

int DosLockWrite(DosFile& f, bool (*callOff)()) {
    if (f.fd < 0) return DosFileNotOpen;
    for (int waitedMs = 0;; waitedMs += DosLockRetryMs) {
        if (SetLock(f.fd, F_WRLCK)) return DosOk;
        // Anything but "held by another process" (ENOLCK: no lock manager
        // on the share) cannot get better by waiting.
        if (errno != EACCES && errno != EAGAIN) return DosAccessDenied;
        if (waitedMs >= DosLockWaitMs) return DosLockViolation;
        if (callOff && callOff()) return DosWaitCalledOff;
        DosDelay(DosLockRetryMs);
    }
}

int DosUnlock(DosFile& f) {
    if (f.fd < 0) return DosFileNotOpen;
    return SetLock(f.fd, F_UNLCK) ? DosOk : DosLockViolation;
}

int DosAppendLocked(std::string_view dosName, const void* data, std::size_t size, bool (*callOff)(),
                    const char** step) {
    const char* unused;
    const char*& failed = step ? *step : unused;
    for (int attempt = 0;; ++attempt) {
        DosFile f;
        failed = "open";
        int err = DosOpenAppendOrCreate(f, dosName);
        if (err != DosOk) return err;
        // A lock held too long is reported in the error's own words.
        failed = "";
        err = DosLockWrite(f, callOff);
        if (err != DosOk) return err;
        if (!StillAtName(f, dosName) && attempt < MaxRenamedRetries) continue;
        failed = "write";
        err = DosWrite(f, data, size);
        if (err != DosOk) return err;
        failed = "close";
        return DosClose(f);
    }
}
