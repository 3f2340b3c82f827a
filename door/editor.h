// The door's small full-screen editor: eight lines of at most 79 typed
// characters, ended with Ctrl-X (send) or Ctrl-A (abort).
#pragma once

#include "kit/util/counted.h"

constexpr int MessageLineCount = 10;  // lines 9 and 10 always stay empty
constexpr int EditorLines = 8;
constexpr int EditorColumns = 80;

struct EditorState {
    CountedString<80> MessageLines[MessageLineCount + 1];  // 1-based
    int EditColumn = 1;
    int EditLine = 1;
    bool SendIt = false;
};

// Handles one key; true when the key ended the editor.
bool EditorKey(EditorState& ed, unsigned char key);
// Reads keys with GetKey until the caller ends the editor.
void RunEditor(EditorState& ed);
