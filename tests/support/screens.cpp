/*
 * Turns what each side sees into cells that a test can compare. The caller's bytes go through Feed
 * into a libvterm terminal, whose cells Cell reports in PC colours; the sysop's screen comes from
 * a dump file that RequestDump asks the program for and ScreenDump::Load parses. ExpectSameColours
 * sets a row of one against a row of the other. The waiting helpers keep draining the Process, so
 * that the program does not stall on its output.
 */
#include "tests/support/screens.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/cp437.h"
#include "tests/support/process.h"

std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) AppendUtf8(out, c);
    return out;
}

std::u32string FromUtf8(std::string_view s) {
    std::u32string out;
    Utf8Decoder d;
    char32_t c;
    for (unsigned char b : s)
        if (d.Feed(b, c)) out.push_back(c);
    return out;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

CallerScreen::CallerScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

// The terminal keeps its state between calls, so pass only newly received bytes: feeding the whole
// of Process::caller again would draw it twice.
void CallerScreen::Feed(std::string_view cp437) {
    // The caller's terminal shows CP437; hand libvterm the same characters
    // in UTF-8, control codes passed through as they are.
    std::string utf8;
    for (unsigned char c : cp437) {
        if (c < 0x20 || c == 0x7F) utf8.push_back(static_cast<char>(c));
        else AppendUtf8(utf8, Cp437ToUnicode(c));
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
}

void CallerScreen::FeedUtf8(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

static int PcColour(const VTermColor& c, VTermScreen* screen, bool fg) {
    VTermColor col = c;
    if (VTERM_COLOR_IS_DEFAULT_FG(&col)) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&col)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&col)) {
        // ANSI counts red as 1 and blue as 4, the PC the other way round: index 1 becomes 4, and
        // the bright index 9 becomes 4 + 8 = 12.
        static const int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        int idx = col.indexed.idx;
        if (idx < 8) return ansiToPc[idx];
        if (idx < 16) return ansiToPc[idx - 8] + 8;
        return 7;
    }
    (void)screen;
    (void)fg;
    return 7;
}

ShownCell CallerScreen::Cell(int row, int col) const {
    VTermScreenCell cell;
    VTermPos pos{row - 1, col - 1};
    ShownCell out;
    // A position off the screen gives the default cell, a space in 7 on 0.
    if (!vterm_screen_get_cell(screen_, pos, &cell)) return out;
    out.ch = cell.chars[0] ? cell.chars[0] : U' ';
    out.fg = PcColour(cell.fg, screen_, true);
    out.bg = PcColour(cell.bg, screen_, false);
    // Bold shows as bright on a PC: red 4 becomes 12. A colour that is already bright is not
    // raised again.
    if (cell.attrs.bold && out.fg < 8) out.fg += 8;
    out.blink = cell.attrs.blink;
    if (cell.attrs.reverse) std::swap(out.fg, out.bg);
    return out;
}

std::u32string CallerScreen::Row(int row) const {
    std::u32string s;
    for (int c = 1; c <= cols_; ++c) s.push_back(Cell(row, c).ch);
    return s;
}

std::string CallerScreen::RowUtf8(int row) const { return TrimRight(ToUtf8(Row(row))); }

int CallerScreen::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int CallerScreen::CursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// The file holds a cursor line, then all the text rows, then all the attribute rows. A false
// return can leave the dump partly filled, since the fields are set as they are read.
bool ScreenDump::Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string line;
    if (!std::getline(f, line)) return false;
    if (std::sscanf(line.c_str(), "cursor %d %d rows %d", &cursorCol, &cursorRow, &rows) != 3) return false;
    text.clear();
    attr.clear();
    for (int r = 0; r < rows; ++r) {
        if (!std::getline(f, line)) return false;
        text.push_back(FromUtf8(line));
        // Pads or cuts the row, so that Char can index columns 1 to 80 whatever the line's length.
        text.back().resize(80, U' ');
    }
    for (int r = 0; r < rows; ++r) {
        // Two hex digits a column: "1F" gives 0x1F, bright white on blue.
        if (!std::getline(f, line) || line.size() < 160) return false;
        std::vector<std::uint8_t> a(80);
        for (int c = 0; c < 80; ++c) a[c] = static_cast<std::uint8_t>(std::stoi(line.substr(c * 2, 2), nullptr, 16));
        attr.push_back(a);
    }
    return true;
}

std::string ScreenDump::RowUtf8(int row) const { return TrimRight(ToUtf8(text[row - 1])); }

std::string ScreenDump::AllText() const {
    std::string s;
    for (int r = 1; r <= rows; ++r) s += RowUtf8(r) + "\n";
    return s;
}

double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PauseFor(Process& p, double seconds) { p.Drain(seconds); }

bool WaitForFile(Process& p, const std::string& path, double seconds) {
    const double end = SecondsNow() + seconds;
    while (access(path.c_str(), F_OK) != 0) {
        if (SecondsNow() >= end) return false;
        p.Drain(0.02);
    }
    return true;
}

// The dump is written at the program's next wait; it replaces the file in
// one step, so a file that is there is complete.
bool RequestDump(Process& p, const std::string& path, ScreenDump& out, double seconds) {
    // Removed before the signal, so a file found afterwards is the answer to this request and not
    // an older dump.
    std::remove(path.c_str());
    p.Signal(SIGUSR1);
    const double end = SecondsNow() + seconds;
    do {
        if (out.Load(path)) return true;
        p.Drain(0.02);
    } while (SecondsNow() < end);
    return out.Load(path);
}

void ExpectSameColours(const CallerScreen& term, int termRow, const ScreenDump& local, int localRow) {
    for (int col = 1; col <= 80; ++col) {
        ShownCell cell = term.Cell(termRow, col);
        std::uint8_t attr = local.Attr(localRow, col);
        // Bit 7 is blink, bits 4 to 6 the background and the low four bits the foreground: 0x9E is
        // blinking 14 on 1.
        EXPECT_EQ(cell.bg, (attr >> 4) & 7) << "column " << col;
        EXPECT_EQ(cell.blink, (attr & 0x80) != 0) << "column " << col;
        if (cell.ch != U' ') {
            EXPECT_EQ(cell.fg, attr & 15) << "column " << col;
        }
    }
}

std::string LocalRowCells(int y, int width) {
    std::string row;
    for (int x = 1; x <= width; ++x) row += static_cast<char>(CrtCellChar(x, y));
    return row;
}

std::string LocalRowText(int y, int width) {
    std::string row = LocalRowCells(y, width);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}
