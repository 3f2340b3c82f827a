// Moving a few bytes. The kit's texts are mostly short, and for them a call
// into the C library's memmove costs more than the move itself: up to 32
// bytes are moved inline, every load before the first store (so the two
// ranges may overlap, as with memmove); longer moves go to memmove.
#pragma once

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
#endif
[[gnu::always_inline]] inline void MoveBytes(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // The sizes split in two halves at eight first: two or three tests
    // find any size's way.
    if (n >= 8) {
        if (n >= 16) {
            if (n > 32) {
                std::memmove(d, s, n);
                return;
            }
            unsigned char head[16], tail[16];
            std::memcpy(head, s, 16);
            std::memcpy(tail, s + n - 16, 16);
            std::memcpy(d, head, 16);
            std::memcpy(d + n - 16, tail, 16);
            return;
        }
        std::uint64_t head, tail;
        std::memcpy(&head, s, 8);
        std::memcpy(&tail, s + n - 8, 8);
        std::memcpy(d, &head, 8);
        std::memcpy(d + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + n - 4, 4);
        std::memcpy(d, &head, 4);
        std::memcpy(d + n - 4, &tail, 4);
    } else if (n > 0) {
        // One to three bytes: the first, the middle and the last cover them.
        const unsigned char first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
