#include "platform/crt/screen_dump.h"

#include "platform/crt/glyphs.h"
#include "platform/crt/screen_model.h"
#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"

std::string FormatScreenDump(const ScreenModel& screen) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const int rows = screen.Rows();
    std::string out = "cursor " + std::to_string(screen.CursorX()) + " " + std::to_string(screen.CursorY()) + " rows " +
                      std::to_string(rows) + "\n";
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

// The temporary file is made new beside the dump (never a name that a link
// or a FIFO planted in advance could stand at), then renamed over it.
bool WriteFileReplacing(const std::string& path, const std::string& content) {
    return DosReplaceHostFile(path, content.data(), content.size()) == DosOk;
}
