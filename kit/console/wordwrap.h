// The line chat's list of typed-text replacements, read from
// TextDir\WORDWRAP.CFG: per line a text to watch for and its replacement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/session/globals.h"
#include "kit/util/counted.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

constexpr int ChatWordLines = 25;              // lines read; the rest is ignored
constexpr std::size_t ChatWordLineWidth = 45;  // each line is cut to this

struct ChatWord {
    CountedString<45> from;  // upper case, underscores turned into spaces
    CountedString<45> to;    // as written, underscores turned into spaces
};

struct ChatWordList {
    ChatWord entry[ChatWordLines];
    int count = 0;
};

// The word with every "_" turned into a space.
inline Str255 UnderscoresToSpaces(Str255 word) {
    std::string text = word.str();
    for (char& c : text)
        if (c == '_') c = ' ';
    return Str255(text);
}

// Adds the entry of one line. A line without a word to watch for adds
// nothing: an empty watched text would match after every character.
inline void AddChatWordLine(ChatWordList& list, std::string_view line) {
    if (list.count >= ChatWordLines) return;
    Str255 text(line.substr(0, ChatWordLineWidth));
    Str255 from = NthWord(text, 1);
    if (from.empty()) return;
    ChatWord& w = list.entry[list.count++];
    w.from = UpperCase(UnderscoresToSpaces(from));
    w.to = UnderscoresToSpaces(NthWord(text, 2));
}

// A file that cannot be opened leaves the list empty; a read error is a
// checked failure like any other.
inline void LoadChatWordList(ChatWordList& list) {
    list.count = 0;
    Str255 name = Str255(Config.TextDir.view()) + "\\WORDWRAP.CFG";
    DosFile f;
    if (DosOpenRead(f, name.view()) != DosOk) return;
    for (int lines = 0; lines < ChatWordLines && !DosEof(f); ++lines) {
        std::string line;
        CheckIo(DosReadLine(f, line, ChatWordLineWidth), "read", name.view());
        AddChatWordLine(list, line);
    }
    DosClose(f);
}
