// The PC text screen as the kit sees it: video memory of (character,
// attribute) cells, the console window and cursor, the text attribute, the
// text mode, and the video state the BIOS keeps (cursor shape, border,
// blink, refresh). One instance is bound behind the console services of
// crt.h; tests make their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/crt/transcript.h"

class ScreenModel {
public:
    static constexpr int Columns = 80;
    static constexpr std::size_t RowBytes = Columns * 2;
    static constexpr std::size_t VideoBytes = 16384;
    static constexpr std::uint8_t StartupAttr = 0x07;
    static constexpr std::uint16_t NormalCursorShape = 0x0607;

    explicit ScreenModel(int rows = 25);
    // A fresh screen: colour mode, cleared in the start-up attribute, whole
    // screen as window, cursor home, default video state.
    void Reset(int rows);
    static bool SupportedRows(int rows);

    int Rows() const { return rows_; }
    int Mode() const { return mode_; }
    // The cells to write directly, as a program writes video memory: from
    // then on the model cannot tell which bytes hold what (the pointer may
    // be kept), and every mode set clears the whole memory. Reading them
    // through a const model leaves that as it was. Either way the memory
    // past the rows reads as the blank cells it stands for.
    std::uint8_t* Video() {
        rawWritable_ = true;
        FillUntouched();
        return video_.data();
    }
    const std::uint8_t* Video() const {
        FillUntouched();
        return video_.data();
    }
    // Cells in screen coordinates from 1; outside the screen: 0.
    unsigned char CellChar(int x, int y) const;
    std::uint8_t CellAttr(int x, int y) const;

    // Console window, screen coordinates from 1, inclusive.
    void SetWindow(int x1, int y1, int x2, int y2);
    int WindowLeft() const { return winLeft_ + 1; }
    int WindowTop() const { return winTop_ + 1; }
    int WindowRight() const { return winRight_ + 1; }
    int WindowBottom() const { return winBottom_ + 1; }
    // Cursor relative to the window.
    void GotoXY(int x, int y);
    int WhereX() const { return curX_ - winLeft_ + 1; }
    int WhereY() const { return curY_ - winTop_ + 1; }
    // Cursor in screen coordinates from 1.
    int CursorX() const { return curX_ + 1; }
    int CursorY() const { return curY_ + 1; }

    void TextColor(int c) {
        std::uint8_t colour = std::uint8_t(c & 0x0F);
        if (c > 15) colour |= 0x80;
        attr_ = std::uint8_t((attr_ & 0x70) | colour);
    }
    void TextBackground(int c) { attr_ = std::uint8_t((attr_ & 0x8F) | ((c & 0x07) << 4)); }
    std::uint8_t TextAttr() const { return attr_; }
    void SetTextAttr(std::uint8_t a) { attr_ = a; }
    void ClrScr();
    void ClrEol();
    // A carriage return, which ends every line, inline; the rest in WriteOther.
    void Write(unsigned char ch) {
        if (ch != CarriageReturnChar) return WriteOther(ch);
        transcript_.CarriageReturn();
        curX_ = winLeft_;
    }
    // The same as Write for each character, a run of text at a time.
    void WriteText(const unsigned char* text, std::size_t n);
    // The same for a text with none of the controls Write acts on (BEL,
    // BS, LF, CR), which the caller has looked for already.
    void WritePrintable(const unsigned char* text, std::size_t n);
    void TextMode(int mode, int rows);

    // Video BIOS level: count copies of ch in attr from the cursor on,
    // row after row, the cursor staying where it is.
    void WriteCharAttr(unsigned char ch, std::uint8_t attr, int count);
    // The same as WriteCharAttr of one character followed by a move one
    // column on, for each of the n characters: the cursor stops at the
    // window's right edge, and the characters past it overwrite that cell.
    void WriteAttrRun(const unsigned char* text, std::size_t n, std::uint8_t attr);
    std::uint16_t CursorShape() const { return cursorShape_; }
    void SetCursorShape(std::uint16_t shape) { cursorShape_ = shape; }
    // The BIOS hides the cursor when bit 5 of the start line is set.
    bool CursorVisible() const { return (cursorShape_ & 0x2000) == 0; }
    std::uint8_t Border() const { return border_; }
    void SetBorder(std::uint8_t c) { border_ = c; }
    bool BlinkEnabled() const { return blink_; }
    void SetBlink(bool on) { blink_ = on; }
    bool RefreshOn() const { return refresh_; }
    void SetRefresh(bool on) { refresh_ = on; }
    std::uint8_t& BiosData(std::uint16_t offset) { return biosData_[offset % biosData_.size()]; }

    void Sound(int hz);
    void NoSound() { tone_ = 0; }
    int CurrentTone() const { return tone_; }
    int ToneCount() const { return toneCount_; }
    int BellCount() const { return bellCount_; }

    const Transcript& Lines() const { return transcript_; }

private:
    std::uint8_t* CellAt(int col, int row) { return &video_[(std::size_t(row) * Columns + col) * 2]; }
    // A character in the current attribute at the cursor; the cursor moves
    // on, and the last column of the window wraps.
    void PutCell(unsigned char ch) {
        std::uint8_t* cell = CellAt(curX_, curY_);
        cell[0] = ch;
        cell[1] = attr_;
        if (curX_ < winRight_) {
            ++curX_;
        } else {
            curX_ = winLeft_;
            LineFeed();
        }
    }
    static constexpr unsigned char CarriageReturnChar = 13;
    void WriteOther(unsigned char ch);
    void FillRow(int row, int fromCol, int toCol, std::uint8_t attr);
    void BlankCells(std::size_t from, std::size_t to) const;
    void FillUntouched() const {
        if (untouchedFrom_ < VideoBytes) BlankCells(untouchedFrom_, VideoBytes);
        untouchedFrom_ = VideoBytes;
    }
    void LineFeed();
    void ScrollWindowUp();

    std::array<std::uint8_t, 256> biosData_{};
    Transcript transcript_;
    int rows_ = 25;
    int mode_ = 3;
    // Window and cursor, 0-based screen coordinates.
    int winLeft_ = 0, winTop_ = 0, winRight_ = Columns - 1, winBottom_ = 24;
    int curX_ = 0, curY_ = 0;
    std::uint8_t attr_ = StartupAttr;
    std::uint16_t cursorShape_ = NormalCursorShape;
    std::uint8_t border_ = 0;
    bool blink_ = true;
    bool refresh_ = true;
    int tone_ = 0, toneCount_ = 0, bellCount_ = 0;
    // The memory from this byte on holds blank cells (a mode set's), and
    // nothing but the raw memory handed out by Video() writes there: the
    // console services write only within the screen's rows, and a mode
    // set counts the rows it leaves. A mode set clears only what lies
    // before it, unless the raw memory was handed out.
    std::size_t blankFrom_ = VideoBytes;
    bool rawWritable_ = false;
    // The memory from this byte on has never been written: it stands for
    // blank cells, filled in only when something looks at it (the memory
    // handed out by Video(), or the rows of a larger mode). A screen of 25
    // rows thus leaves three of the memory's four pages untouched, and an
    // untouched page of the program's zeroed data costs no memory.
    mutable std::size_t untouchedFrom_ = 0;
    // Last, after the fields that are written, and not cleared when made:
    // the rows in use lie next to the rest of the model's written bytes.
    mutable std::array<std::uint8_t, VideoBytes> video_;
};
