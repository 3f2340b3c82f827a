// The two tables of the configuration record that are indexed by caller
// data: protocol names and language directories.
#include "kit/session/records.h"

#include <cstring>

namespace {

// Entry n of a table of counted strings of N characters starting at offset:
// empty unless the whole entry lies inside the record.
template <std::size_t N>
CountedString<N> TableEntry(const ConfigRecord& cfg, std::size_t offset, int n) {
    constexpr std::size_t width = N + 1;
    if (n < 0) return {};
    std::size_t start = offset + width * static_cast<std::size_t>(n);
    if (start + width > sizeof(ConfigRecord)) return {};
    const auto* raw = reinterpret_cast<const unsigned char*>(&cfg) + start;
    std::size_t len = std::min<std::size_t>(raw[0], N);
    return CountedString<N>(std::string_view(reinterpret_cast<const char*>(raw + 1), len));
}

}  // namespace

CountedString<30> ProtocolName(const ConfigRecord& cfg, int n) {
    static_assert(ProtocolNameWidth == sizeof(CountedString<30>));
    return TableEntry<30>(cfg, ProtocolNamesOffset, n);
}

CountedString<60> LanguageDir(const ConfigRecord& cfg, int n) {
    static_assert(LanguageDirWidth == sizeof(CountedString<60>));
    return TableEntry<60>(cfg, LanguageDirsOffset, n);
}
