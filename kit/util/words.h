// Eight bytes of a text as one word, and tests on all eight of them at
// once: the scanners look at a text a word at a time where a test per byte
// would cost more than the bytes' own work.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr std::uint64_t EachByte = 0x0101010101010101ull;
inline constexpr std::uint64_t HighBits = 0x8080808080808080ull;

// The eight bytes from p, the first in the lowest bits on a machine that
// keeps the lowest byte first.
inline std::uint64_t LoadWord(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of every byte of w that is below n (n at most 80h). The
// lowest one flagged is sure; one above a flagged byte may be flagged
// falsely (a borrow), so the word has such a byte exactly when any is
// flagged.
constexpr std::uint64_t BytesBelow(std::uint64_t w, unsigned n) { return (w - EachByte * n) & ~w & HighBits; }

// The same for the bytes that are zero.
constexpr std::uint64_t ZeroBytes(std::uint64_t w) { return BytesBelow(w, 1); }
