// DOS files on host descriptors: buffered reading of records, bytes and
// text lines, whole-buffer writes, each failure as its DOS error number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

constexpr std::size_t ReadBufferSize = 16 * 1024;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask

void Reset(DosFile& f) {
    f.fd = -1;
    f.pos = f.end = 0;
    f.atEof = false;
    f.held = false;
    f.heldContent.reset();
    f.bytes = nullptr;
    f.buf.clear();
    f.buf.shrink_to_fit();
}

int Open(DosFile& f, std::string_view dosName, int flags, bool forCreate) {
    if (DosIsOpen(f)) DosClose(f);
    f.name.clear();
    // The host path is needed only while opening: one buffer serves every
    // open of the run. The name is kept for an open file only (a door looks
    // for missing banners at every turn).
    static std::string host;
    int err = DosHostPath(dosName, host, forCreate);
    if (err) return err;
    if ((flags & O_ACCMODE) == O_RDONLY && DosOpenHeld(f, host)) {
        f.name.assign(dosName);
        return DosOk;
    }
    int fd;
    err = DosOpenHostFile(host, flags, fd);
    if (err == DosFileNotFound && DosHostPathAgain(dosName, host, forCreate)) err = DosOpenHostFile(host, flags, fd);
    if (err) return err;
    f.name.assign(dosName);
    f.fd = fd;
    f.pos = f.end = 0;
    f.atEof = false;
    return DosOk;
}

int ReadError(int err) { return err == EBADF ? DosNotOpenForInput : DosReadPastEnd; }
int WriteError(int err) { return err == EBADF ? DosNotOpenForOutput : DosDiskWriteError; }

// Refills an empty buffer; 0 also at the end of the file (atEof set).
int Fill(DosFile& f) {
    if (f.pos < f.end || f.atEof) return DosOk;
    if (f.fd < 0) return DosFileNotOpen;
    if (f.buf.size() != ReadBufferSize) f.buf.resize(ReadBufferSize);
    f.bytes = f.buf.data();
    ssize_t n;
    do n = read(f.fd, f.buf.data(), f.buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return ReadError(errno);
    f.pos = 0;
    f.end = static_cast<std::size_t>(n);
    if (n == 0) f.atEof = true;
    return DosOk;
}

bool Available(DosFile& f) { return Fill(f) == DosOk && f.pos < f.end; }

}  // namespace

// The open is never left waiting (a FIFO or a device among the BBS's files
// would hold the run for ever, past any hang-up or SIGTERM), and anything
// but a regular file is refused as a folder is. A name opened for writing
// must not be a symlink in its last part, so a planted link cannot send a
// write out of the tree; its folders may be links.
int DosOpenHostFile(const std::string& host, int flags, int& fd) {
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    if (writes) flags |= O_NOFOLLOW;
    int got;
    do got = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, NewFileMode);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // ELOOP from O_NOFOLLOW: the last part is a symlink. ENXIO: a FIFO
        // without a reader or a device without its hardware.
        if ((errno == ELOOP && writes) || errno == ENXIO) return DosAccessDenied;
        return DosOpenError(errno);
    }
    struct stat st;
    if (fstat(got, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(got);
        return DosAccessDenied;
    }
    fcntl(got, F_SETFL, fcntl(got, F_GETFL) & ~O_NONBLOCK);
    fd = got;
    return DosOk;
}

DosFile::~DosFile() {
    if (fd >= 0) close(fd);
}

int DosOpenRead(DosFile& f, std::string_view dosName) { return Open(f, dosName, O_RDONLY, false); }

int DosCreate(DosFile& f, std::string_view dosName) { return Open(f, dosName, O_WRONLY | O_CREAT | O_TRUNC, true); }

int DosOpenAppend(DosFile& f, std::string_view dosName) { return Open(f, dosName, O_WRONLY | O_APPEND, false); }

int DosOpenUpdate(DosFile& f, std::string_view dosName) { return Open(f, dosName, O_WRONLY | O_CREAT, true); }

int DosClose(DosFile& f) {
    if (f.held) {
        Reset(f);
        return DosOk;
    }
    if (f.fd < 0) return DosFileNotOpen;
    int rc = close(f.fd);
    int err = errno;
    Reset(f);
    // close() may report a delayed write failure; EINTR leaves the
    // descriptor closed on Linux, so it is not retried.
    if (rc != 0 && err != EINTR) return DosDiskWriteError;
    return DosOk;
}

int DosReadRecord(DosFile& f, void* data, std::size_t size) {
    auto* out = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    while (got < size) {
        int err = Fill(f);
        if (err) return err;
        if (f.pos == f.end) return DosReadPastEnd;
        std::size_t n = std::min(size - got, f.end - f.pos);
        std::memcpy(out + got, f.bytes + f.pos, n);
        f.pos += n;
        got += n;
    }
    return DosOk;
}

namespace {

// A write that failed after part of its bytes went out takes that part
// back, so a full disk never leaves half a record or half a message block
// in a file. Only when the file still ends right after those bytes: what
// another writer appended since stays.
void TakeBack(DosFile& f, std::size_t written) {
    if (written == 0) return;
    off_t end = lseek(f.fd, 0, SEEK_CUR);
    struct stat st;
    if (end < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end) return;
    off_t start = end - static_cast<off_t>(written);
    int rc;
    do rc = ftruncate(f.fd, start);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) lseek(f.fd, start, SEEK_SET);
}

}  // namespace

int DosWrite(DosFile& f, const void* data, std::size_t size) {
    if (f.fd < 0) return DosFileNotOpen;
    auto* p = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    // One write() for the whole buffer; a second one only when the first
    // was cut short, which on a regular file ends in ENOSPC or EFBIG.
    while (size > 0) {
        ssize_t n = write(f.fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? WriteError(errno) : DosDiskWriteError;
            TakeBack(f, written);
            return err;
        }
        p += n;
        written += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return DosOk;
}

int DosWriteAt(DosFile& f, std::uint64_t offset, const void* data, std::size_t size) {
    if (f.fd < 0) return DosFileNotOpen;
    auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = pwrite(f.fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WriteError(errno);
        if (n == 0) return DosDiskWriteError;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return DosOk;
}

int DosTruncate(DosFile& f, std::uint64_t size) {
    if (f.fd < 0) return DosFileNotOpen;
    int rc;
    do rc = ftruncate(f.fd, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return (errno == EBADF || errno == EINVAL) ? DosNotOpenForOutput : DosDiskWriteError;
    return DosOk;
}

int DosWriteLine(DosFile& f, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    return DosWrite(f, line.data(), line.size());
}

// A line ends at LF, with a CR right before it dropped; a CR anywhere else
// stays part of the line (only at the very end of the file is a final CR
// taken as the line's end).
int DosReadLine(DosFile& f, std::string& line, std::size_t maxLen) {
    line.clear();
    std::size_t total = 0;  // bytes before the LF, kept or skipped
    unsigned char last = 0;
    while (true) {
        int err = Fill(f);
        if (err) return err;
        if (f.pos == f.end) break;
        const unsigned char* start = f.bytes + f.pos;
        std::size_t avail = f.end - f.pos;
        const void* lf = std::memchr(start, '\n', avail);
        std::size_t n = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - start) : avail;
        if (line.size() < maxLen) line.append(reinterpret_cast<const char*>(start), std::min(n, maxLen - line.size()));
        if (n > 0) last = start[n - 1];
        total += n;
        f.pos += n;
        if (lf) {
            ++f.pos;
            break;
        }
    }
    std::size_t content = (total > 0 && last == '\r') ? total - 1 : total;
    if (line.size() > content) line.resize(content);
    return DosOk;
}

int DosReadByteRefill(DosFile& f, unsigned char& b) {
    int err = Fill(f);
    if (err) return err;
    if (f.pos == f.end) return DosReadPastEnd;
    b = f.bytes[f.pos++];
    return DosOk;
}

bool DosPeekByteRefill(DosFile& f, unsigned char& b) {
    if (!Available(f)) return false;
    b = f.bytes[f.pos];
    return true;
}

bool DosEof(DosFile& f) { return !Available(f); }
