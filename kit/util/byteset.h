// A set of byte values, for scanning a text to the next byte that needs
// a closer look: the bytes between are handled as one run.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

class ByteSet {
public:
    constexpr ByteSet(std::initializer_list<unsigned char> members) {
        for (unsigned char b : members) {
            if (!in_[b] && count_ < MaxSearched) searched_[count_] = b;
            if (!in_[b]) ++count_;
            in_[b] = true;
        }
    }
    constexpr bool Has(unsigned char b) const { return in_[b]; }
    // The position of the first byte in the set from from on; the size of
    // the text when there is none. A set of a few bytes is searched for
    // each of them (memchr looks at many bytes at once), a larger one by
    // looking every byte up.
    std::size_t FindFirst(std::string_view text, std::size_t from = 0) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t end = text.size();
        if (from >= end) return end;
        if (count_ <= MaxSearched) {
            for (int i = 0; i < count_; ++i) {
                const void* hit = std::memchr(p + from, searched_[i], end - from);
                if (hit != nullptr) end = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
            }
            return end;
        }
        while (from < end && !in_[p[from]]) ++from;
        return from;
    }

private:
    static constexpr int MaxSearched = 3;
    bool in_[256] = {};
    unsigned char searched_[MaxSearched] = {};
    int count_ = 0;
};
