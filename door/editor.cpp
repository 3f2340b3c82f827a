/*
 * Turns key codes into edits of the stored message lines and repeats each edit on the screen.
 * RunEditor sets the starting position and passes keys to EditorKey until one of them ends the
 * editor. EditLine and EditColumn must match the real cursor after each key, because the cursor
 * moves are all relative.
 */
#include "door/editor.h"

#include "kit/input/keys.h"
#include "kit/output/output.h"

namespace {

constexpr unsigned char KeyReturn = 13, KeySend = 24, KeyAbort = 1, KeyBackspace = 8;

// EditColumn is left to the caller: 1 for Return, 2 after a wrapped character. Text already on the
// line reached stays and is typed over.
void NextLine(EditorState& ed) {
    ++ed.EditLine;
    PrintLn("");
    // Past line 8 the cursor goes back up to line 1.
    if (ed.EditLine > EditorLines) {
        ed.EditLine = 1;
        CursorUp(EditorLines);
    }
}

void RemoveAt(CountedString<80>& line, int pos1) {
    if (pos1 < 1 || pos1 > static_cast<int>(line.size())) return;
    std::string s = line.str();
    s.erase(static_cast<std::size_t>(pos1 - 1), 1);
    line = s;
}

void Backspace(EditorState& ed) {
    auto& line = ed.MessageLines[ed.EditLine];
    --ed.EditColumn;
    if (ed.EditColumn < 1) {
        if (ed.EditLine == 1) {
            ed.EditColumn = 1;
            return;
        }
        // Column 1 of a later line: the cursor goes after the previous
        // line's last character; nothing is deleted.
        ed.EditColumn = static_cast<int>(ed.MessageLines[ed.EditLine - 1].size());
        --ed.EditLine;
        CursorUp(1);
        CursorRight(ed.EditColumn);
        ++ed.EditColumn;
    } else if (static_cast<int>(line.size()) > ed.EditColumn) {
        RemoveAt(line, ed.EditColumn);
        CursorLeft(ed.EditColumn);
        // The caller's own text goes back out as typed, never as display
        // language.
        PrintLiteral(line + " ");
        // The added space wipes the old last character. Deleting "b" from "abcd" leaves EditColumn
        // 2 and "acd"; printing four characters from column 1 puts the cursor on 5, and 3 - 2 + 2
        // = 3 steps left bring it to 2.
        CursorLeft(static_cast<int>(line.size()) - ed.EditColumn + 2);
    } else {
        Print(Str255(std::string_view("\x08", 1)));
        RemoveAt(line, ed.EditColumn);
    }
}

void TypeCharacter(EditorState& ed, unsigned char key) {
    ++ed.EditColumn;
    // A character typed in column 79 leaves EditColumn at 80; the next one makes it 81, so it
    // becomes the first of the following line.
    if (ed.EditColumn > EditorColumns) {
        NextLine(ed);
        ed.EditColumn = 2;
    }
    auto& line = ed.MessageLines[ed.EditLine];
    int p = ed.EditColumn - 1;
    char c = static_cast<char>(key);
    if (static_cast<int>(line.size()) >= p) {
        std::string s = line.str();
        s[static_cast<std::size_t>(p - 1)] = c;
        line = s;
    } else {
        line += c;
    }
    Print(Str255(std::string_view(&c, 1)));
}

}  // namespace

bool EditorKey(EditorState& ed, unsigned char key) {
    switch (key) {
    case KeyReturn:
        ed.EditColumn = 1;
        NextLine(ed);
        return false;
    case KeySend: ed.SendIt = true; return true;
    case KeyAbort: ed.SendIt = false; return true;
    case KeyBackspace: Backspace(ed); return false;
    default:
        if (key > 30) TypeCharacter(ed, key);
        return false;
    }
}

void RunEditor(EditorState& ed) {
    ed.EditColumn = 1;
    ed.EditLine = 1;
    while (!EditorKey(ed, GetKey())) {}
}
