// The name prompt: one line typed by the caller, ended with Enter, and the
// check of what was typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest name the records hold.
constexpr std::size_t NameWidth = 30;

// The line being typed. Printable characters are taken and echoed,
// backspace (or DEL) takes the last one back; other control codes are
// ignored. A line never grows beyond a bound, so a flood costs nothing.
struct NameLine {
    std::string text;
    bool overflowed = false;  // more was typed than the line keeps
    // Takes one key; true when it was Enter. echo gets what the caller sees.
    bool Key(char key, std::string& echo);
    void Clear() { text.clear(), overflowed = false; }
};

// The name as the board keeps it (spaces around it removed), or empty
// with problem set to the answer the caller gets.
std::string CheckName(const NameLine& line, std::string& problem);
