// What a user would look at: the caller's terminal (a real terminal
// emulator, libvterm, fed the bytes the caller received) and the sysop's
// local screen (the screen dump file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// One cell as a terminal shows it: its character and colours as PC colour
// numbers (0..15 foreground with bright, 0..7 background), blink, reverse
// applied.
struct ShownCell {
    char32_t ch = U' ';
    int fg = 7, bg = 0;
    bool blink = false;
};

class CallerScreen {
public:
    CallerScreen(int rows = 25, int cols = 80);
    ~CallerScreen();
    CallerScreen(const CallerScreen&) = delete;
    CallerScreen& operator=(const CallerScreen&) = delete;
    // Bytes as the caller received them (CP437; translated to Unicode).
    void Feed(std::string_view cp437);
    // Bytes for a UTF-8 terminal (what a program's view wrote to its tty).
    void FeedUtf8(std::string_view utf8);
    std::u32string Row(int row) const;       // 1-based, cols characters
    std::string RowUtf8(int row) const;      // trailing spaces trimmed
    ShownCell Cell(int row, int col) const;  // 1-based
    int CursorRow() const;                   // 1-based
    int CursorCol() const;
    int rows() const { return rows_; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
};

struct ScreenDump {
    int cursorCol = 0, cursorRow = 0, rows = 0;
    std::vector<std::u32string> text;  // rows of 80 characters
    std::vector<std::vector<std::uint8_t>> attr;
    bool Load(const std::string& path);  // false when missing or malformed
    std::string RowUtf8(int row) const;  // 1-based, trailing spaces trimmed
    std::uint8_t Attr(int row, int col) const { return attr[row - 1][col - 1]; }
    char32_t Char(int row, int col) const { return text[row - 1][col - 1]; }
    // The screen text, all rows joined by newlines (trailing spaces trimmed).
    std::string AllText() const;
};

// Checks that a row of the caller's terminal has the colours of a row of
// the local screen: background and blink in every column, the foreground
// where a character is drawn (a blank's cannot be seen).
void ExpectSameColours(const CallerScreen& term, int termRow, const ScreenDump& local, int localRow);

class Process;
// Asks a running program for its screen dump (SIGUSR1) until `done` holds
// for it or the time runs out; out holds the last dump read. True when
// `done` held. The program writes the file first at its start, and only
// then is it ready for the signal, which would otherwise end it.
template <typename Pred>
bool DumpWhen(Process& p, const std::string& path, ScreenDump& out, Pred done, double seconds = 5);
bool RequestDump(Process& p, const std::string& path, ScreenDump& out, double seconds = 2);
bool WaitForFile(Process& p, const std::string& path, double seconds);

void PauseFor(Process& p, double seconds);  // reads what arrives meanwhile
double SecondsNow();

template <typename Pred>
bool DumpWhen(Process& p, const std::string& path, ScreenDump& out, Pred done, double seconds) {
    const double end = SecondsNow() + seconds;
    if (!WaitForFile(p, path, seconds)) return false;
    do {
        if (RequestDump(p, path, out) && done(out)) return true;
        PauseFor(p, 0.05);
    } while (SecondsNow() < end);
    return false;
}

std::string ToUtf8(const std::u32string& s);
std::u32string FromUtf8(std::string_view s);
std::string TrimRight(std::string s);

// A row of the local screen of this process (the CRT model), the
// characters of columns 1 to width as CP437 bytes; LocalRowText without
// the trailing spaces.
std::string LocalRowCells(int y, int width = 80);
std::string LocalRowText(int y, int width = 80);
