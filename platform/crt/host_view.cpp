// Mirrors the screen model on a terminal through ncurses, redrawing just the cells that differ
// from shown_, the record of what was drawn last. Start takes the terminal over, Changed compares
// the model with shown_ without drawing, Draw brings both terminal and shown_ up to date, and End
// gives the terminal back. While full_ is set, the next Draw repaints everything. The define has
// to precede curses.h, which declares the wide-character calls used here only when it is set.
#define NCURSES_WIDECHAR 1
#include "platform/crt/host_view.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/crt/glyphs.h"
#include "platform/crt/screen_model.h"

namespace {
// PC colour numbers (blue 1, green 2, cyan 3, red 4 ...) to curses colours.
constexpr short PcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int Columns = ScreenModel::Columns;
constexpr int LightGreyOnBlack = 7 * 8;  // colour pair of foreground 7, background 0
constexpr std::int64_t BellIntervalMs = 1000;

// Bright colours sit 8 above their basic one: PC 12 is COLOR_RED (1) + 8 = 9.
short CursesColour(int pc) { return short(PcToCurses[pc & 7] + ((pc & 8) ? 8 : 0)); }

// What a cell shows: a blanked screen shows black everywhere.
void EffectiveCell(const ScreenModel& m, bool blanked, int x, int y, unsigned char& ch, std::uint8_t& attr) {
    if (blanked) {
        ch = ' ';
        attr = 0;
    } else {
        ch = m.CellChar(x, y);
        attr = m.CellAttr(x, y);
    }
}
}  // namespace

HostView::~HostView() { End(); }

bool HostView::Start(std::FILE* out, std::FILE* in, std::string& error) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        error = "TERM is not set";
        return false;
    }
    // The members are set only once newterm has succeeded, so after a failed start screen_ stays
    // null and Draw and End do nothing.
    screen_ = newterm(term, out, in);
    if (!screen_) {
        error = std::string("the terminal type ") + term + " is not known";
        return false;
    }
    out_ = out;
    in_ = in;
    set_term(screen_);
    // Raw mode delivers Ctrl-C, Ctrl-Z, Ctrl-S and the like as plain bytes instead of signals or
    // flow control.
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    erase();
    full_ = true;
    return true;
}

void HostView::SetUpColours() {
    colours_ = Colours::Mono;
    if (!has_colors() || start_color() == ERR) return;
    // Sixteen foregrounds on eight backgrounds need 128 pairs, eight need 64; with fewer the view
    // stays Mono.
    const int foregrounds = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16
                            : (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) ? 8
                                                                    : 0;
    if (foregrounds == 0) return;
    // Pair fg * 8 + bg; pair 0 (black on black) is never used: such a cell
    // shows as a blank in light grey on black, which looks the same.
    for (int fg = 0; fg < foregrounds; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            if (fg * 8 + bg > 0) init_pair(short(fg * 8 + bg), CursesColour(fg), CursesColour(bg));
    colours_ = foregrounds == 16 ? Colours::Sixteen : Colours::Eight;
}

bool HostView::Resized() {
    winsize ws{};
    // A failed query or a zero size keeps the current size.
    if (ioctl(fileno(out_), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return false;
    resizeterm(ws.ws_row, ws.ws_col);
    return true;
}

void HostView::DrawCell(int y, int x, unsigned char ch, std::uint8_t attr, bool blink) {
    // Attribute 1Eh splits into foreground 14 and background 1.
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    attr_t a = (blink && (attr & 0x80)) ? A_BLINK : A_NORMAL;
    short pair = 0;
    char32_t glyph = CellGlyph(ch);
    if (colours_ == Colours::Mono) {
        if (fg & 8) a |= A_BOLD;
        if (bg != 0) a |= A_REVERSE;
        if (fg == 0 && bg == 0) glyph = U' ';
    } else {
        int fgIndex = fg;
        // With eight colours the bright bit becomes bold: 1Ch gives pair 4 * 8 + 1 = 33 plus bold,
        // where sixteen colours use pair 12 * 8 + 1 = 97.
        if (colours_ == Colours::Eight) {
            fgIndex = fg & 7;
            if (fg & 8) a |= A_BOLD;
        }
        pair = short(fgIndex * 8 + bg);
        if (pair == 0) {
            // Black on black: dark grey (bold black) stays faintly visible.
            pair = LightGreyOnBlack;
            // Only the eight-colour case gets here with the bright bit set, as foreground 8 folds
            // to 0; with sixteen it has its own pair, 64.
            if (fg & 8) a = (a & ~A_BOLD) | A_DIM;
            else glyph = U' ';
        }
    }
    wchar_t text[2] = {wchar_t(glyph), 0};
    cchar_t cell;
    setcchar(&cell, text, a, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cell);
}

bool HostView::Changed(const ScreenModel& m) const {
    if (!screen_) return false;
    const bool blanked = !m.RefreshOn();
    if (full_ || shown_.rows != m.Rows() || shown_.blanked != blanked || shown_.blink != m.BlinkEnabled() ||
        shown_.sounds != m.ToneCount() + m.BellCount())
        return true;
    // Cursor moves and cell changes under a blanked screen cannot be seen, so they ask for no
    // redraw; the change of blanked itself is caught above.
    if (!blanked &&
        (shown_.cursorVisible != m.CursorVisible() || shown_.cursorX != m.CursorX() || shown_.cursorY != m.CursorY()))
        return true;
    if (blanked) return false;
    // The sizes agree here: full_ holds until the first Draw has sized cells, and a different row
    // count has already returned true.
    return std::memcmp(shown_.cells.data(), m.Video(), shown_.cells.size()) != 0;
}

void HostView::Draw(const ScreenModel& m, std::int64_t nowMs) {
    if (!screen_) return;
    set_term(screen_);
    const bool blanked = !m.RefreshOn();
    // Resized stands first so that it runs on each Draw; behind another true condition it would be
    // skipped and curses would keep the old size.
    if (Resized() || shown_.rows != m.Rows() || shown_.blink != m.BlinkEnabled()) full_ = true;
    if (full_) {
        erase();
        // The zeros are no record of the screen; full_ makes the loop below draw each visible cell
        // regardless of them.
        shown_.cells.assign(std::size_t(m.Rows()) * Columns * 2, 0);
    }
    const int rows = std::min(m.Rows(), LINES), cols = std::min(Columns, COLS);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            unsigned char ch;
            std::uint8_t attr;
            EffectiveCell(m, blanked, x + 1, y + 1, ch, attr);
            // Two bytes per cell, row by row as in the model's video memory: x 5, y 2 is at (2 *
            // 80 + 5) * 2 = 330.
            std::uint8_t* shown = &shown_.cells[(std::size_t(y) * Columns + x) * 2];
            if (!full_ && shown[0] == ch && shown[1] == attr) continue;
            DrawCell(y, x, ch, attr, m.BlinkEnabled());
            shown[0] = ch;
            shown[1] = attr;
        }
    }
    // Cells beyond the terminal's edge are taken as shown, so they do not
    // keep asking for a redraw; a larger terminal repaints everything.
    if (!blanked)
        for (int y = 0; y < m.Rows(); ++y)
            for (int x = 0; x < Columns; ++x)
                if (y >= rows || x >= cols)
                    std::memcpy(&shown_.cells[(std::size_t(y) * Columns + x) * 2],
                                m.Video() + (std::size_t(y) * Columns + x) * 2, 2);
    shown_.rows = m.Rows();
    shown_.blanked = blanked;
    shown_.blink = m.BlinkEnabled();
    // This follows the cell loop because each mvwadd_wch moves the curses cursor, and precedes the
    // refresh, which leaves the terminal's cursor at that position.
    PlaceCursor(m, blanked);
    Sound(m, nowMs);
    full_ = false;
    wnoutrefresh(stdscr);
    doupdate();
}

void HostView::PlaceCursor(const ScreenModel& m, bool blanked) {
    // The model's own values are recorded even when the cursor lies beyond the terminal's edge;
    // otherwise Changed would keep reporting a difference.
    shown_.cursorVisible = m.CursorVisible();
    shown_.cursorX = m.CursorX();
    shown_.cursorY = m.CursorY();
    const int x = m.CursorX() - 1, y = m.CursorY() - 1;
    const bool visible = !blanked && m.CursorVisible() && y < LINES && x < COLS;
    if (visible) wmove(stdscr, y, x);
    // cursorState_ remembers the last curs_set, so the terminal is told only when the visibility
    // changes.
    if (cursorState_ != int(visible)) {
        curs_set(visible ? 1 : 0);
        cursorState_ = int(visible);
    }
}

// The model's bells and tones ring the terminal's bell, at most once a
// second so that an alarm loop does not flood the terminal.
void HostView::Sound(const ScreenModel& m, std::int64_t nowMs) {
    const int sounds = m.ToneCount() + m.BellCount();
    if (sounds != shown_.sounds && nowMs - lastBellMs_ >= BellIntervalMs) {
        beep();
        lastBellMs_ = nowMs;
    }
    // The count is taken over even when no bell rang, so sounds within the second are dropped, not
    // rung later: after a bell at 5000 ms, one at 5400 stays silent and one at 6000 rings.
    shown_.sounds = sounds;
}

void HostView::End() {
    // A second call does nothing, so the destructor may follow an explicit End.
    if (!screen_) return;
    set_term(screen_);
    // The cursor may be hidden at this point, so it is shown again before the terminal is given
    // back.
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    // The stream belongs to the caller and has to stay open until this flush.
    std::fflush(out_);
}
