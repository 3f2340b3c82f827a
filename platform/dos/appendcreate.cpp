#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"

int DosOpenAppendOrCreate(DosFile& f, std::string_view dosName) {
    std::string host;
    int err = DosHostPath(dosName, host, true);
    if (err != DosOk) return err;
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return DosPathNotFound;
        case EMFILE:
        case ENFILE: return DosTooManyFiles;
        default: return DosAccessDenied;
        }
    }
    if (DosIsOpen(f)) DosClose(f);
    f.fd = fd;
    f.name = std::string(dosName);
    f.pos = f.end = 0;
    f.atEof = false;
    return DosOk;
}
