// Shared by the fuzz targets whose texts go through the display language:
// a pause (Ctrl-A, @PAUSE@) would wait for the sysop and a delay would
// wait, so the named macros and Ctrl-A are broken up before the run.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

inline char FuzzFold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Ctrl-A and the first letter of each name (any case) become ".". A byte
// equal to skipped between the letters does not part them: a display file's
// listing drops the line feeds inside a line, so "PA" LF "USE" is a pause
// there. Only the places that start like a name are compared further: this
// runs over every byte of every input.
inline void HoldBackWaits(std::string& s, std::initializer_list<std::string_view> names = {"PAUSE", "DELAY"},
                          int skipped = -1) {
    bool first[256] = {};
    for (std::string_view name : names) first[static_cast<unsigned char>(name[0])] = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 1) {
            s[i] = '.';
            continue;
        }
        const char c = FuzzFold(s[i]);
        if (!first[static_cast<unsigned char>(c)]) continue;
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
    }
}
