#include "platform/crt/screen_model.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int SupportedRowCounts[] = {25, 30, 34, 43, 50, 60};
constexpr unsigned char Bell = 7, Backspace = 8, LineFeedChar = 10, CarriageReturn = 13;
constexpr int ModeCO80Value = 3;

// The characters Write acts on instead of showing them.
constexpr unsigned ControlBits = (1u << Bell) | (1u << Backspace) | (1u << LineFeedChar) | (1u << CarriageReturn);
bool ConsoleControl(unsigned char ch) { return ch <= CarriageReturn && ((ControlBits >> ch) & 1u) != 0; }
// Cells of the characters in attr: each character followed by attr. Four
// characters at a time are spread to the low bytes of four 16-bit cells of
// one word (in memory order on a little-endian machine).
void StoreCells(std::uint8_t* cell, const unsigned char* text, std::size_t n, std::uint8_t attr) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t attrs = 0x0100010001000100ull * attr;
    std::size_t j = 0;
#if defined(__SSE2__)
    // Sixteen characters interleaved with sixteen attribute bytes at once.
    const __m128i attrBytes = _mm_set1_epi8(static_cast<char>(attr));
    for (; j + 16 <= n; j += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * j), _mm_unpacklo_epi8(chars, attrBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * j + 16), _mm_unpackhi_epi8(chars, attrBytes));
    }
#endif
    for (; j + 4 <= n; j += 4) {
        std::uint32_t four;
        std::memcpy(&four, text + j, sizeof four);
        std::uint64_t v = four;
        v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
        v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
        v |= attrs;
        std::memcpy(cell + 2 * j, &v, sizeof v);
    }
    for (; j < n; ++j) {
        cell[2 * j] = text[j];
        cell[2 * j + 1] = attr;
    }
}
}  // namespace

ScreenModel::ScreenModel(int rows) { Reset(rows); }

bool ScreenModel::SupportedRows(int rows) {
    return std::find(std::begin(SupportedRowCounts), std::end(SupportedRowCounts), rows) !=
           std::end(SupportedRowCounts);
}

void ScreenModel::Reset(int rows) {
    biosData_.fill(0);
    cursorShape_ = NormalCursorShape;
    border_ = 0;
    blink_ = true;
    refresh_ = true;
    tone_ = toneCount_ = bellCount_ = 0;
    rows_ = SupportedRows(rows) ? rows : 25;
    TextMode(ModeCO80Value, rows_);
}

unsigned char ScreenModel::CellChar(int x, int y) const {
    if (x < 1 || x > Columns || y < 1 || y > rows_) return 0;
    return video_[(std::size_t(y - 1) * Columns + (x - 1)) * 2];
}

std::uint8_t ScreenModel::CellAttr(int x, int y) const {
    if (x < 1 || x > Columns || y < 1 || y > rows_) return 0;
    return video_[(std::size_t(y - 1) * Columns + (x - 1)) * 2 + 1];
}

void ScreenModel::SetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > Columns || y2 > rows_ || x1 > x2 || y1 > y2) return;
    winLeft_ = x1 - 1;
    winTop_ = y1 - 1;
    winRight_ = x2 - 1;
    winBottom_ = y2 - 1;
    curX_ = winLeft_;
    curY_ = winTop_;
}

void ScreenModel::GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > winRight_ - winLeft_ + 1 || y > winBottom_ - winTop_ + 1) return;
    curX_ = winLeft_ + x - 1;
    curY_ = winTop_ + y - 1;
}

// Four blank cells at a time, then the rest one by one.
void ScreenModel::FillRow(int row, int fromCol, int toCol, std::uint8_t attr) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t four = 0x0020002000200020ull | 0x0100010001000100ull * attr;
    std::uint8_t* cell = CellAt(fromCol, row);
    int col = fromCol;
    for (; col + 3 <= toCol; col += 4, cell += 8) std::memcpy(cell, &four, sizeof four);
    for (; col <= toCol; ++col, cell += 2) {
        cell[0] = ' ';
        cell[1] = attr;
    }
}

// Blank cells over bytes [from, to) of the memory (both even): one row of
// them, copied on in doubling blocks, so that clearing the memory costs a
// few copies, not a step per cell.
void ScreenModel::BlankCells(std::size_t from, std::size_t to) const {
    static_assert(std::endian::native == std::endian::little && RowBytes % 8 == 0);
    const std::uint64_t four = 0x0020002000200020ull | 0x0100010001000100ull * StartupAttr;
    std::uint8_t* base = video_.data() + from;
    const std::size_t bytes = to - from, first = std::min(bytes, RowBytes);
    std::size_t n = 0;
    for (; n + 8 <= first; n += 8) std::memcpy(base + n, &four, sizeof four);
    for (; n < first; n += 2) {
        base[n] = ' ';
        base[n + 1] = StartupAttr;
    }
    for (; n < bytes; n *= 2) std::memcpy(base + n, base, std::min(n, bytes - n));
}

void ScreenModel::ClrScr() {
    for (int row = winTop_; row <= winBottom_; ++row) FillRow(row, winLeft_, winRight_, attr_);
    curX_ = winLeft_;
    curY_ = winTop_;
}

void ScreenModel::ClrEol() { FillRow(curY_, curX_, winRight_, attr_); }

// gcc names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define SCREEN_MODEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCREEN_MODEL_UNDER_ASAN 1
#endif
#endif

// Each row is copied from the one below it, a row apart: the two never
// overlap, so a plain copy does. A window as wide as the screen holds its
// rows in one block, moved up a row at once. memmove does that in place;
// the sanitizer build's memmove copies a byte at a time, so there the block
// goes through a buffer of its own by two plain copies (a buffer the door
// itself leaves untouched: its pages would be one more node's memory).
void ScreenModel::ScrollWindowUp() {
    if (winLeft_ == 0 && winRight_ == Columns - 1) {
        const std::size_t bytes = RowBytes * std::size_t(winBottom_ - winTop_);
#if defined(SCREEN_MODEL_UNDER_ASAN)
        static std::array<std::uint8_t, VideoBytes> moving;
        std::memcpy(moving.data(), CellAt(0, winTop_ + 1), bytes);
        std::memcpy(CellAt(0, winTop_), moving.data(), bytes);
#else
        std::memmove(CellAt(0, winTop_), CellAt(0, winTop_ + 1), bytes);
#endif
    } else {
        const std::size_t width = std::size_t(winRight_ - winLeft_ + 1) * 2;
        for (int row = winTop_; row < winBottom_; ++row)
            std::memcpy(CellAt(winLeft_, row), CellAt(winLeft_, row + 1), width);
    }
    FillRow(winBottom_, winLeft_, winRight_, attr_);
}

void ScreenModel::LineFeed() {
    if (curY_ < winBottom_) ++curY_;
    else ScrollWindowUp();
}

void ScreenModel::WriteOther(unsigned char ch) {
    transcript_.Write(ch);
    switch (ch) {
    case Bell: ++bellCount_; return;
    case Backspace:
        if (curX_ > winLeft_) --curX_;
        return;
    case LineFeedChar: LineFeed(); return;
    case CarriageReturn: curX_ = winLeft_; return;
    default: break;
    }
    PutCell(ch);
}

// Runs of printable characters go to WritePrintable at once; the controls
// go through Write.
void ScreenModel::WriteText(const unsigned char* text, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (ConsoleControl(text[i])) {
            Write(text[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && !ConsoleControl(text[end])) ++end;
        WritePrintable(text + i, end - i);
        i = end;
    }
}

// The part within the cursor's row is stored at once, row after row; one
// character (a typed key's echo) takes the steps of one.
void ScreenModel::WritePrintable(const unsigned char* text, std::size_t n) {
    if (n == 1) {
        transcript_.WritePrintableChar(text[0]);
        PutCell(text[0]);
        return;
    }
    while (n > 0) {
        const std::size_t room = curX_ <= winRight_ ? std::size_t(winRight_ - curX_ + 1) : 1;
        const std::size_t k = std::min(n, room);
        transcript_.WritePrintableRun(text, k);
        StoreCells(CellAt(curX_, curY_), text, k, attr_);
        text += k;
        n -= k;
        // As PutCell does for each: the last column of the window wraps.
        if (curX_ + int(k) <= winRight_) {
            curX_ += int(k);
        } else {
            curX_ = winLeft_;
            LineFeed();
        }
    }
}

void ScreenModel::TextMode(int mode, int rows) {
    mode_ = mode;
    // The whole memory ends blank: past blankFrom_ it is blank already,
    // unless the raw memory was handed out, and past untouchedFrom_ it
    // stands for blank cells. The new rows are written out in full.
    const std::size_t clear = std::min(rawWritable_ ? video_.size() : blankFrom_, untouchedFrom_);
    if (SupportedRows(rows)) rows_ = rows;
    blankFrom_ = RowBytes * std::size_t(rows_);
    BlankCells(0, clear);
    if (untouchedFrom_ < blankFrom_) {
        BlankCells(untouchedFrom_, blankFrom_);
        untouchedFrom_ = blankFrom_;
    }
    winLeft_ = 0;
    winTop_ = 0;
    winRight_ = Columns - 1;
    winBottom_ = rows_ - 1;
    curX_ = curY_ = 0;
    attr_ = StartupAttr;
    transcript_.Clear();
}

void ScreenModel::WriteCharAttr(unsigned char ch, std::uint8_t attr, int count) {
    const int cells = Columns * rows_;
    for (int pos = curY_ * Columns + curX_; count > 0 && pos < cells; --count, ++pos) {
        std::uint8_t* cell = CellAt(pos % Columns, pos / Columns);
        cell[0] = ch;
        cell[1] = attr;
    }
}

void ScreenModel::WriteAttrRun(const unsigned char* text, std::size_t n, std::uint8_t attr) {
    if (n == 0) return;
    const std::size_t room = curX_ <= winRight_ ? std::size_t(winRight_ - curX_ + 1) : 1;
    if (n < room) {
        StoreCells(CellAt(curX_, curY_), text, n, attr);
        curX_ += int(n);
        return;
    }
    StoreCells(CellAt(curX_, curY_), text, room - 1, attr);
    curX_ += int(room - 1);
    StoreCells(CellAt(curX_, curY_), text + n - 1, 1, attr);
}

void ScreenModel::Sound(int hz) {
    if (hz <= 0) {
        tone_ = 0;
        return;
    }
    if (tone_ != hz) ++toneCount_;
    tone_ = hz;
}
