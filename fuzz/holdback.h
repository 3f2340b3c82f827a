// Shared by the fuzz targets whose texts go through the display language:
// a pause (Ctrl-A, @PAUSE@) would wait for the sysop and a delay would
// wait, so the named macros and Ctrl-A are broken up before the run.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline char FuzzFold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Ctrl-A and the first letter of each name (any case) become ".". A byte
// equal to skipped between the letters does not part them: a display file's
// listing drops the line feeds inside a line, so "PA" LF "USE" is a pause
// there. Only the places that start like a name are compared further: this
// runs over every byte of every input, sixteen at a time where the
// processor has SSE2 (a byte that is Ctrl-A, or, with 20h set, a first
// letter with 20h set followed by its second letter with 20h set or by a
// skipped byte, is looked at as one at a time).
inline void HoldBackWaits(std::string& s, std::initializer_list<std::string_view> names = {"PAUSE", "DELAY"},
                          int skipped = -1) {
    bool first[256] = {};
    for (std::string_view name : names) first[static_cast<unsigned char>(name[0])] = true;
    const auto at = [&](std::size_t i) {
        if (s[i] == 1) {
            s[i] = '.';
            return;
        }
        const char c = FuzzFold(s[i]);
        if (!first[static_cast<unsigned char>(c)]) return;
        for (std::string_view name : names) {
            if (name[0] != c || s.size() - i < name.size()) continue;
            std::size_t k = 1;
            for (std::size_t j = i + 1; k < name.size() && j < s.size(); ++j) {
                if (static_cast<unsigned char>(s[j]) == skipped) continue;
                if (FuzzFold(s[j]) != name[k]) break;
                ++k;
            }
            if (k == name.size()) {
                s[i] = '.';
                break;
            }
        }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    constexpr std::size_t MaxLetters = 8;
    __m128i letters[MaxLetters], seconds[MaxLetters];
    bool anySecond[MaxLetters] = {};
    std::size_t count = 0;
    bool wide = names.size() <= MaxLetters;
    for (std::string_view name : names) {
        if (!wide) break;
        letters[count] = _mm_set1_epi8(static_cast<char>(name[0] | 0x20));
        // A name of one letter has no second one to wait for.
        anySecond[count] = name.size() < 2;
        seconds[count++] = _mm_set1_epi8(static_cast<char>(name.size() < 2 ? 0 : name[1] | 0x20));
    }
    if (wide) {
        const __m128i ctrlA = _mm_set1_epi8(1), bit5 = _mm_set1_epi8(0x20);
        // The byte after a first letter is compared too, with 20h set as the
        // first letter is: a place that can start a name has its second
        // letter (or a skipped byte) after it.
        const __m128i skip = _mm_set1_epi8(static_cast<char>(skipped));
        const bool skips = skipped >= 0 && skipped <= 255;
        for (; i + 17 <= s.size(); i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
            const __m128i folded = _mm_or_si128(block, bit5), foldedAfter = _mm_or_si128(after, bit5);
            const __m128i skippedAfter = skips ? _mm_cmpeq_epi8(after, skip) : _mm_setzero_si128();
            __m128i hit = _mm_cmpeq_epi8(block, ctrlA);
            for (std::size_t l = 0; l < count; ++l) {
                const __m128i second = anySecond[l] ? _mm_set1_epi8(-1)
                                                    : _mm_or_si128(_mm_cmpeq_epi8(foldedAfter, seconds[l]), skippedAfter);
                hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(folded, letters[l]), second));
            }
            for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
                at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
        }
    }
#endif
    for (; i < s.size(); ++i) at(i);
}
