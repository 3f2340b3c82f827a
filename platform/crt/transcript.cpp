#include "platform/crt/transcript.h"

#include <utility>

namespace {
std::string TrimRight(const std::string& s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
}  // namespace

void Transcript::EndLine() {
    done_.push_back(std::move(current_));
    if (done_.size() > MaxLines) done_.pop_front();
    current_.clear();
    current_.reserve(Width);
}

void Transcript::Write(unsigned char ch) {
    switch (ch) {
    case 7:
        return;
    case 8:
        if (column_ > 0) --column_;
        return;
    case 13:
        column_ = 0;
        return;
    case 10:
        // A line feed keeps the column, as on the screen.
        EndLine();
        current_.assign(column_, ' ');
        return;
    default:
        break;
    }
    WritePrintable(ch);
}

void Transcript::Clear() {
    done_.clear();
    current_.clear();
    column_ = 0;
}

std::vector<std::string> Transcript::Lines() const {
    std::vector<std::string> out;
    for (const std::string& line : done_) out.push_back(TrimRight(line));
    std::string last = TrimRight(current_);
    if (!last.empty()) out.push_back(last);
    // The bound counts the unfinished line too.
    while (out.size() > MaxLines) out.erase(out.begin());
    return out;
}
