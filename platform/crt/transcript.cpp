#include "platform/crt/transcript.h"

#include <algorithm>
#include <cstring>

namespace {
std::string TrimRight(const char* text, std::size_t n) {
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, n);
}
}  // namespace

void Transcript::EndLine() {
    if (count_ < MaxLines) ++count_;
    else first_ = first_ + 1 == ring_.size() ? 0 : first_ + 1;
    current_ = current_ + 1 == ring_.size() ? 0 : current_ + 1;
    Current().size = 0;
}

// The line being written, blank up to the column.
Transcript::Line& Transcript::LineAtColumn() {
    Line& line = Current();
    if (column_ > line.size) std::memset(line.ch + line.size, ' ', column_ - line.size);
    return line;
}

// Past k characters written at the column; column 80 wraps.
void Transcript::Advance(Line& line, std::size_t k) {
    column_ += k;
    line.size = static_cast<std::uint8_t>(std::max<std::size_t>(line.size, column_));
    if (column_ == Width) {
        EndLine();
        column_ = 0;
    }
}

void Transcript::Write(unsigned char ch) {
    switch (ch) {
    case 7: return;
    case 8:
        if (column_ > 0) --column_;
        return;
    case 13: CarriageReturn(); return;
    case 10: {
        // A line feed keeps the column, as on the screen.
        EndLine();
        Line& line = Current();
        if (column_ > 0) std::memset(line.ch, ' ', column_);
        line.size = static_cast<std::uint8_t>(column_);
        return;
    }
    default: break;
    }
    WritePrintableChar(ch);
}

// One character as one step: its copy takes no address (and so no frame of
// the sanitizer build's own).
void Transcript::WritePrintableChar(unsigned char ch) {
    Line& line = LineAtColumn();
    line.ch[column_] = static_cast<char>(ch);
    Advance(line, 1);
}

void Transcript::WritePrintableRun(const unsigned char* text, std::size_t n) {
    while (n > 0) {
        Line& line = LineAtColumn();
        const std::size_t k = std::min(n, Width - column_);
        // Overwrites what the line holds from the column on, and goes on past its end.
        std::memcpy(line.ch + column_, text, k);
        Advance(line, k);
        text += k;
        n -= k;
    }
}

void Transcript::Clear() {
    first_ = count_ = current_ = 0;
    column_ = 0;
    Current().size = 0;
}

std::vector<std::string> Transcript::Lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count_; ++i) {
        const Line& line = ring_[(first_ + i) % ring_.size()];
        out.push_back(TrimRight(line.ch, line.size));
    }
    const Line& current = ring_[current_];
    std::string last = TrimRight(current.ch, current.size);
    if (!last.empty()) out.push_back(last);
    // The bound counts the unfinished line too.
    while (out.size() > MaxLines) out.erase(out.begin());
    return out;
}
