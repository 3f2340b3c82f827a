// Moving a few bytes. The kit's texts are mostly short, and for them a call
// into the C library's memmove costs more than the move itself: up to 32
// bytes are moved inline, every load before the first store (so the two
// ranges may overlap, as with memmove); longer moves go to memmove.
// CopyBytes is the same for ranges that never overlap (an append to a
// text from another, or from the text's own characters before its end):
// its longer copies go to memcpy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The long branch is one the compiler cannot rule out for a caller's short
// buffer (a number's sixteen digits, say), and would warn of it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// W to 2W bytes: the first W and the last W (overlapping in the middle)
// are both loaded before either is stored.
template <std::size_t W>
[[gnu::always_inline]] inline void MoveHeadAndTail(unsigned char* d, const unsigned char* s, std::size_t n) {
    unsigned char head[W], tail[W];
    std::memcpy(head, s, W);
    std::memcpy(tail, s + n - W, W);
    std::memcpy(d, head, W);
    std::memcpy(d + n - W, tail, W);
}

// The way of each size up to 32: none, one to three bytes, then head and
// tail words of 4, 8 or 16 bytes.
enum class MoveWay : std::uint8_t { None, Bytes, Words4, Words8, Words16 };
inline constexpr auto MoveWays = [] {
    std::array<MoveWay, 33> way{};
    for (std::size_t n = 1; n < way.size(); ++n)
        way[n] = n < 4 ? MoveWay::Bytes : n < 8 ? MoveWay::Words4 : n < 16 ? MoveWay::Words8 : MoveWay::Words16;
    return way;
}();

template <bool MayOverlap>
[[gnu::always_inline]] inline void MoveOrCopyBytes(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n >= MoveWays.size()) {
        if constexpr (MayOverlap) std::memmove(d, s, n);
        else std::memcpy(d, s, n);
        return;
    }
    // A short size finds its way in a table: one test, where a chain of
    // them took two or three.
    switch (MoveWays[n]) {
    case MoveWay::None: return;
    case MoveWay::Bytes: {
        // One to three bytes: the first, the middle and the last cover them.
        const unsigned char first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
        return;
    }
    case MoveWay::Words4: MoveHeadAndTail<4>(d, s, n); return;
    case MoveWay::Words8: MoveHeadAndTail<8>(d, s, n); return;
    case MoveWay::Words16: MoveHeadAndTail<16>(d, s, n); return;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

[[gnu::always_inline]] inline void MoveBytes(void* to, const void* from, std::size_t n) {
    MoveOrCopyBytes<true>(to, from, n);
}
[[gnu::always_inline]] inline void CopyBytes(void* to, const void* from, std::size_t n) {
    MoveOrCopyBytes<false>(to, from, n);
}
