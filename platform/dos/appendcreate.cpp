/*
 * Opens a file for appending, leaving creation and end positioning to one host open call.
 */
#include <fcntl.h>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

int DosOpenAppendOrCreate(DosFile& f, std::string_view dosName) {
    std::string host;
    int err = DosHostPath(dosName, host, true);
    if (err != DosOk) return err;
    int fd;
    err = DosOpenHostFile(host, O_WRONLY | O_CREAT | O_APPEND, fd);
    if (err != DosOk) return err;
    if (DosIsOpen(f)) DosClose(f);
    f.fd = fd;
    f.name = std::string(dosName);
    // Equal positions mark the read buffer empty, so nothing read ahead earlier is served.
    f.pos = f.end = 0;
    f.atEof = false;
    return DosOk;
}
