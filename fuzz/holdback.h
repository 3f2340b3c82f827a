// Shared by the fuzz targets whose texts go through the display language:
// a pause (Ctrl-A, @PAUSE@) would wait for the sysop and a delay would
// wait, so the named macros and Ctrl-A are broken up before the run.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

inline char FuzzFold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Ctrl-A and the first letter of each name (any case) become ".".
inline void HoldBackWaits(std::string& s, std::initializer_list<const char*> names = {"PAUSE", "DELAY"}) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 1) s[i] = '.';
        for (const char* name : names) {
            const std::size_t n = std::strlen(name);
            if (i + n > s.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < n && same; ++k) same = FuzzFold(s[i + k]) == name[k];
            if (same) s[i] = '.';
        }
    }
}
