// What was written through the console output since the last screen reset,
// kept as text lines so that start-up errors, the closing report and
// runtime errors stay readable after the program ends. Bounded to the last
// lines, as a screen would be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Transcript {
public:
    static constexpr std::size_t MaxLines = 50;
    static constexpr std::size_t Width = 80;

    // Follows the console's own moves: CR to column 1, backspace one column
    // left, LF to the next line, column 80 wraps; bells leave no trace.
    void Write(unsigned char ch);
    // Write(13): back to column 1.
    void CarriageReturn() { column_ = 0; }
    // Characters that are none of the console's controls (BEL, BS, LF, CR).
    void WritePrintableRun(const unsigned char* text, std::size_t n);
    // The same for one character.
    void WritePrintableChar(unsigned char ch);
    void Clear();
    // The lines in CP437, trailing spaces removed; the unfinished last line
    // is included when it holds anything.
    std::vector<std::string> Lines() const;

private:
    // One line of at most Width characters, in place: lines are kept in a
    // ring of these, so writing costs no allocation.
    struct Line {
        std::uint8_t size = 0;
        char ch[Width];
    };
    void EndLine();
    Line& LineAtColumn();
    void Advance(Line& line, std::size_t k);
    Line& Current() { return ring_[current_]; }

    // The finished lines, oldest first, and after them the line being
    // written; the oldest gives its place when the ring is full.
    std::array<Line, MaxLines + 1> ring_;
    std::size_t first_ = 0, count_ = 0;
    std::size_t current_ = 0;  // (first_ + count_) in the ring
    std::size_t column_ = 0;
};
