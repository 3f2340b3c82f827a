// A set of byte values, for scanning a text to the next byte that needs
// a closer look: the bytes between are handled as one run.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

class ByteSet {
public:
    constexpr ByteSet(std::initializer_list<unsigned char> members) {
        for (unsigned char b : members) in_[b] = true;
    }
    constexpr bool Has(unsigned char b) const { return in_[b]; }
    // The position of the first byte in the set from from on; the size of
    // the text when there is none.
    std::size_t FindFirst(std::string_view text, std::size_t from = 0) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        while (from < n && !in_[p[from]]) ++from;
        return from;
    }

private:
    bool in_[256] = {};
};
