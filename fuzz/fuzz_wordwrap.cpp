// Fuzz target for the line chat's word-list lines: any text gives at most
// 25 entries, each watched text upper case without underscores and never
// empty, both words within the 45-character line.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -I. fuzz/fuzz_wordwrap.cpp \
//       build/libolmkit.a -lncursesw -ltelnet -o fuzz_wordwrap
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/console/wordwrap.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ChatWordList list;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        AddChatWordLine(list, line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    Check(list.count >= 0 && list.count <= ChatWordLines);
    for (int i = 0; i < list.count; ++i) {
        const ChatWord& w = list.entry[i];
        Check(!w.from.empty());
        Check(w.from.size() + w.to.size() <= ChatWordLineWidth);
        for (char c : w.from.view()) Check(!(c >= 'a' && c <= 'z') && c != '_');
        for (char c : w.to.view()) Check(c != '_');
    }
    return 0;
}
