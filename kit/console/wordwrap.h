// The line chat's list of typed-text replacements, read from
// TextDir\WORDWRAP.CFG: per line a text to watch for and its replacement.
#pragma once

#include <cstddef>
#include <cstring>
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

// The watched text's characters: "_" a space, "a" to "z" upper case, every
// other one as it is; by a table, as UpperChar folds.
struct WatchedTextTable {
    char of[256] = {};
    constexpr WatchedTextTable() {
        for (int c = 0; c < 256; ++c) of[c] = c == '_' ? ' ' : UpperCaseOf.of[c];
    }
};
inline constexpr WatchedTextTable WatchedTextOf;

// The watched text: "_" turned into a space, "a" to "z" into upper case.
template <std::size_t N>
void FoldWatchedText(CountedString<N>& text) {
    for (std::size_t i = 0; i < text.size(); ++i) text.ch[i] = WatchedTextOf.of[static_cast<unsigned char>(text.ch[i])];
}

// The replacement: every "_" turned into a space, each found by memchr.
template <std::size_t N>
void UnderscoresToSpaces(CountedString<N>& text) {
    char* const end = text.ch + text.size();
    for (char* p = text.ch; (p = static_cast<char*>(std::memchr(p, '_', static_cast<std::size_t>(end - p)))); ++p)
        *p = ' ';
}

// Adds the entry of one line. A line without a word to watch for adds
// nothing: an empty watched text would match after every character. The
// words are taken where they lie in the line and folded in the entry.
inline void AddChatWordLine(ChatWordList& list, std::string_view line) {
    if (list.count >= ChatWordLines) return;
    const std::string_view text = line.substr(0, ChatWordLineWidth);
    const std::string_view from = NthWordView(text, 1);
    if (from.empty()) return;
    ChatWord& w = list.entry[list.count++];
    w.from.Set(from);
    FoldWatchedText(w.from);
    // The second word is the first one after the watched text.
    const std::size_t afterFrom = static_cast<std::size_t>(from.data() - text.data()) + from.size();
    w.to.Set(NthWordView(text.substr(afterFrom), 1));
    UnderscoresToSpaces(w.to);
}

// A file that cannot be opened leaves the list empty; a read error is a
// checked failure like any other.
inline void LoadChatWordList(ChatWordList& list) {
    list.count = 0;
    Str255 name = Str255(Config.TextDir.view()) + "\\WORDWRAP.CFG";
    DosFile f;
    if (DosOpenRead(f, name.view()) != DosOk) return;
    std::string line;
    for (int lines = 0; lines < ChatWordLines && !DosEof(f); ++lines) {
        CheckIo(DosReadLine(f, line, ChatWordLineWidth), "read", name.view());
        AddChatWordLine(list, line);
    }
    DosClose(f);
}
