// Files replaced whole: the new content is written to a temporary file in
// the same folder and renamed over the old one, so a reader meets either
// the old content or the new, never an empty or a cut file, and a write
// that fails (a full disk) leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask

mode_t UmaskedNewMode() {
    mode_t mask = umask(0);
    umask(mask);
    return NewFileMode & ~mask;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int DosReplaceHostFile(const std::string& host, const void* data, std::size_t size) {
    // What stands at the name must be a regular file this process may write
    // (a read-only file stays as it is) and not a symlink, which would lead
    // the write out of the tree.
    mode_t mode = UmaskedNewMode();
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
        int fd;
        int err = DosOpenHostFile(host, O_WRONLY, fd);
        if (err != DosOk) return err;
        close(fd);
        mode = st.st_mode & 07777;
    }
    const std::size_t cut = host.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : host.substr(0, cut == 0 ? 1 : cut);
    const std::string base = cut == std::string::npos ? host : host.substr(cut + 1);
    // A hidden name: the kit's directory search never finds it.
    std::string temp = folder + "/." + base + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return DosOpenError(errno);
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, data, size);
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(temp.c_str());
        return DosDiskWriteError;
    }
    if (std::rename(temp.c_str(), host.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return DosOpenError(err);
    }
    return DosOk;
}

int DosReplaceFile(std::string_view dosName, const void* data, std::size_t size) {
    std::string host;
    int err = DosHostPath(dosName, host, true);
    if (err != DosOk) return err;
    return DosReplaceHostFile(host, data, size);
}
