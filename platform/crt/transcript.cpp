#include "platform/crt/transcript.h"

#include <algorithm>
#include <utility>

namespace {
std::string TrimRight(const std::string& s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
}  // namespace

void Transcript::EndLine() {
    // The oldest line gives its place (and its storage) to the new one.
    std::string& slot = done_[(first_ + count_) % MaxLines];
    slot.swap(current_);
    if (count_ < MaxLines) ++count_;
    else first_ = (first_ + 1) % MaxLines;
    current_.clear();
    current_.reserve(Width);
}

void Transcript::Write(unsigned char ch) {
    switch (ch) {
    case 7: return;
    case 8:
        if (column_ > 0) --column_;
        return;
    case 13: column_ = 0; return;
    case 10:
        // A line feed keeps the column, as on the screen.
        EndLine();
        current_.assign(column_, ' ');
        return;
    default: break;
    }
    WritePrintableRun(&ch, 1);
}

void Transcript::WritePrintableRun(const unsigned char* text, std::size_t n) {
    while (n > 0) {
        const std::size_t k = std::min(n, Width - column_);
        if (column_ > current_.size()) current_.resize(column_, ' ');
        // Overwrites what the line holds from the column on, and goes on past its end.
        current_.replace(column_, std::min(k, current_.size() - column_), reinterpret_cast<const char*>(text), k);
        column_ += k;
        text += k;
        n -= k;
        if (column_ == Width) {
            EndLine();
            column_ = 0;
        }
    }
}

void Transcript::Clear() {
    for (std::string& line : done_) line.clear();
    first_ = count_ = 0;
    current_.clear();
    column_ = 0;
}

std::vector<std::string> Transcript::Lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count_; ++i) out.push_back(TrimRight(done_[(first_ + i) % MaxLines]));
    std::string last = TrimRight(current_);
    if (!last.empty()) out.push_back(last);
    // The bound counts the unfinished line too.
    while (out.size() > MaxLines) out.erase(out.begin());
    return out;
}
