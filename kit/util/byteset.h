// A set of byte values, for scanning a text to the next byte that needs
// a closer look: the bytes between are handled as one run.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "kit/util/words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "ByteSet reads eight bytes as one little-endian word");

class ByteSet {
public:
    constexpr ByteSet(std::initializer_list<unsigned char> members) {
        for (unsigned char b : members) {
            if (in_[b]) continue;
            in_[b] = true;
            if (b < SmallLimit) {
                if (b + 1u > below_) below_ = b + 1u;
            } else if (large_ < MaxLarge) {
                largeMembers_[large_++] = b;
            } else {
                wordwise_ = false;
            }
        }
    }
    constexpr bool Has(unsigned char b) const { return in_[b]; }

    // The position of the first byte in the set from from on; the size of
    // the text when there is none (or from lies beyond it). Bytes are looked
    // at sixteen or eight together: a block with no byte below the smallest
    // members' bound and none equal to a larger member holds no member; the
    // flagged bytes of one that might are looked at one by one. Always
    // inlined: each set is a constant of its caller, whose bound and members
    // then fold into the scan.
    [[gnu::always_inline]] std::size_t FindFirst(std::string_view text, std::size_t from = 0) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        if (from > n) from = n;
        if (wordwise_) {
#if defined(__SSE2__)
            // Sixteen bytes at a time where the processor has SSE2 (every
            // x86-64 does); each flag of the mask is one byte's own. A text
            // of sixteen bytes or more ends with the block of its last
            // sixteen, its flags before from dropped.
            if (n >= 16) {
                for (; from + 16 <= n; from += 16) {
                    const std::size_t hit = FirstInBlock(p, from, 0);
                    if (hit != NoHit) return from + hit;
                }
                if (from < n) {
                    const std::size_t last = n - 16;
                    const std::size_t hit = FirstInBlock(p, last, from - last);
                    if (hit != NoHit) return last + hit;
                }
                return n;
            }
#endif
            // Eight bytes at a time, a text of eight or more ending with the
            // word of its last eight.
            if (n >= 8) {
                for (; from + 8 <= n; from += 8) {
                    const std::size_t hit = FirstInWord(p, from, 0);
                    if (hit != NoHitInWord) return from + hit;
                }
                if (from < n) {
                    const std::size_t last = n - 8;
                    const std::size_t hit = FirstInWord(p, last, from - last);
                    if (hit != NoHitInWord) return last + hit;
                }
                return n;
            }
        }
        while (from < n && !in_[p[from]]) ++from;
        return from;
    }

private:
    // Members below it (the control bytes) are found by one bound test;
    // the others by equality, so that a set such as "@" and ":" does not
    // flag every space, digit and ";" of a text as a candidate.
    static constexpr unsigned SmallLimit = 32;
    static constexpr int MaxLarge = 3;

    // The high bit of every byte of word that is below below_ or equal to a
    // larger member (the first of them is sure, as the bytes are in memory
    // order from the lowest bits up).
    std::uint64_t Candidates(std::uint64_t word) const {
        std::uint64_t hit = below_ > 0 ? BytesBelow(word, below_) : 0;
        for (int i = 0; i < large_; ++i) hit |= ZeroBytes(word ^ (EachByte * largeMembers_[i]));
        return hit;
    }

    static constexpr std::size_t NoHitInWord = 8;
    // The offset of the first member among the eight bytes from p + at, the
    // first skip of them left out; NoHitInWord when there is none. Every
    // member is flagged; a flag above the first true candidate may be
    // false, so each flag is checked.
    [[gnu::always_inline]] std::size_t FirstInWord(const unsigned char* p, std::size_t at, std::size_t skip) const {
        std::uint64_t hit = Candidates(LoadWord(p + at)) >> (8 * skip) << (8 * skip);
        for (; hit != 0; hit &= hit - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(hit)) / 8;
            if (in_[p[at + i]]) return i;
        }
        return NoHitInWord;
    }

#if defined(__SSE2__)
    static constexpr std::size_t NoHit = 16;
    // The offset of the first member among the sixteen bytes from p + at,
    // the first skip of them left out; NoHit when there is none.
    [[gnu::always_inline]] std::size_t FirstInBlock(const unsigned char* p, std::size_t at, std::size_t skip) const {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(Candidates(block))) >> skip << skip;
        for (; mask != 0; mask &= mask - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(mask));
            if (in_[p[at + i]]) return i;
        }
        return NoHit;
    }

    // The same for sixteen bytes: FFh in every byte that is a candidate.
    [[gnu::always_inline]] __m128i Candidates(__m128i block) const {
        __m128i hit = _mm_setzero_si128();
        if (below_ > 0) {
            const __m128i bound = _mm_set1_epi8(static_cast<char>(below_ - 1));
            hit = _mm_cmpeq_epi8(_mm_min_epu8(block, bound), block);
        }
        for (int i = 0; i < large_; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(largeMembers_[i]))));
        return hit;
    }
#endif

    bool in_[256] = {};
    unsigned below_ = 0;  // every member under SmallLimit is below it
    unsigned char largeMembers_[MaxLarge] = {};
    int large_ = 0;
    bool wordwise_ = true;  // false: too many large members, byte by byte
};
