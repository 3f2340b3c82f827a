#include "platform/crt/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/crt/glyphs.h"
#include "platform/crt/screen_model.h"
#include "platform/dos/cp437.h"

std::string FormatScreenDump(const ScreenModel& screen) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const int rows = screen.Rows();
    std::string out = "cursor " + std::to_string(screen.CursorX()) + " " + std::to_string(screen.CursorY()) +
                      " rows " + std::to_string(rows) + "\n";
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= ScreenModel::Columns; ++x) AppendUtf8(out, CellGlyph(screen.CellChar(x, y)));
        out += '\n';
    }
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= ScreenModel::Columns; ++x) {
            std::uint8_t a = screen.CellAttr(x, y);
            out += Hex[a >> 4];
            out += Hex[a & 0x0F];
        }
        out += '\n';
    }
    return out;
}

bool WriteFileReplacing(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    bool ok = close(fd) == 0 && done == content.size();
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}
