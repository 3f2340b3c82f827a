// The split-screen chat: the sysop types in the upper window, the caller
// in the lower one, each with its own cursor, word wrap and scrolling. The
// frame comes from the display file SPLIT; every character is placed with
// a cursor-position sequence, so both screens show the same picture.
#include "kit/console/splitchat.h"

#include <string>
#include <string_view>

#include "kit/comm/port.h"
#include "kit/console/chat.h"
#include "kit/console/statusline.h"
#include "kit/console/viewer.h"
#include "kit/input/keys.h"
#include "kit/input/scancodes.h"
#include "kit/input/watchdog.h"
#include "kit/output/display.h"
#include "kit/output/output.h"
#include "kit/session/activitylog.h"
#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"

namespace {

constexpr int FirstColumn = 2;
constexpr int LastColumn = 78;
constexpr int WindowWidth = LastColumn - FirstColumn + 1;  // 77
constexpr int LabelColumn = 60;
constexpr int LabelWidth = 13;

struct ChatWindow {
    ChatWindow(int first, int last, int label, bool showLiteral)
        : firstRow(first), lastRow(last), labelRow(label), literal(showLiteral) {}
    int firstRow, lastRow, labelRow;
    bool literal;  // the caller's window shows its text as typed
    int column = FirstColumn;
    int row = 0;
    CountedString<80> previous, current;
};

struct SplitChatState {
    ChatWindow sysop{2, 10, 11, false};
    ChatWindow caller{12, 21, 22, true};
    Str255 prefix;
    ChatSpeaker speaker = ChatSpeaker::Caller;
    ChatSpeaker previous = ChatSpeaker::Caller;

    ChatWindow& Of(ChatSpeaker s) { return s == ChatSpeaker::Sysop ? sysop : caller; }
    ChatWindow& Other(ChatSpeaker s) { return s == ChatSpeaker::Sysop ? caller : sysop; }
};

void ShowFrame() { ShowDisplayFile(LanguageFile("SPLIT")); }

// Blanks the window's rows, shows its two kept lines on its first two rows
// and continues below them.
void Scroll(ChatWindow& w, const Str255& prefix) {
    Str255 blank(std::string(WindowWidth, ' '));
    for (int r = w.firstRow; r <= w.lastRow; ++r) {
        CursorTo(FirstColumn, r);
        Print(blank);
    }
    CursorTo(FirstColumn, w.firstRow);
    ShowChatLine(prefix, Str255(w.previous.view()), w.literal);
    CursorTo(FirstColumn, w.firstRow + 1);
    ShowChatLine(prefix, Str255(w.current.view()), w.literal);
    w.column = FirstColumn;
    w.row = w.firstRow + 2;
}

// A full row moves its last word to the next row when the row holds more
// than one word and neither the new character nor the row's end is a space.
void Wrap(ChatWindow& w, unsigned char ch, const Str255& prefix) {
    Str255 moved;
    std::string_view line = w.current.view();
    if (!NthWord(Str255(line), 2).empty() && ch != ' ' && !line.empty() && line.back() != ' ') {
        moved = Str255(line.substr(line.rfind(' ') + 1));
        CursorTo(w.column, w.row);
        EraseLeft(static_cast<std::uint8_t>(moved.size()));
        w.current.Truncate(line.size() - moved.size());
    }
    w.column = FirstColumn;
    ++w.row;
    if (w.row > w.lastRow) Scroll(w, prefix);
    w.previous = w.current;
    w.current = moved;
    CursorTo(w.column, w.row);
    ShowChatLine(prefix, moved, w.literal);
    w.column = static_cast<int>(moved.size()) + FirstColumn;
}

void HandleChar(SplitChatState& st, unsigned char ch) {
    ChatWindow& w = st.Of(st.speaker);
    if (ch == ChatBackspace) {
        if (w.column > FirstColumn) {
            CursorTo(w.column, w.row);
            EraseLeft(1);
            --w.column;
            w.current.Truncate(w.current.size() > 0 ? w.current.size() - 1 : 0);
        }
    } else if (ch == ChatCr) {
        w.column = FirstColumn;
        ++w.row;
        CursorTo(FirstColumn, w.row);
    } else {
        if (w.column > LastColumn) Wrap(w, ch, st.prefix);
        CursorTo(w.column, w.row);
        ++w.column;
        w.current += static_cast<char>(ch);
        ShowChatChar(st.prefix, ch);
    }
    if (w.row > w.lastRow) Scroll(w, st.prefix);
    if (ch == ChatCr) {
        w.previous = w.current;
        w.current = CountedString<80>();
        ChatWindow& other = st.Other(st.speaker);
        CursorTo(other.column, other.row);
    }
}

// The sysop's keys here are read straight from the keyboard: the key
// readers' sysop keys are not available during this chat.
void RunSplitKey(unsigned char scan, bool& ended) {
    switch (scan) {
    case Scan::F1: ended = true; break;
    case Scan::AltV:
        ViewLocalFile();
        ShowFrame();
        break;
    case Scan::AltR: ShowFrame(); break;
    case Scan::AltQ:
        ToggleCapture();
        DrawStatusLine();
        break;
    default: break;
    }
}

ChatInput ReadSplitChatInput(bool& ended) {
    ChatInput in;
    if (Watchdog()) {
        in.keyed = true;
        unsigned char k = CrtReadKey();
        if (k == ChatEsc) ended = true;
        else if (k == 0) RunSplitKey(CrtReadKey(), ended);
        else TakeChatKey(in, ChatSpeaker::Sysop, k);
    }
    if (!DoorInfo.LocalMode && PortCharReady()) TakeChatKey(in, ChatSpeaker::Caller, WaitChar());
    return in;
}

// The caller's name is the caller's own text: shown as written, so that
// codes in it never act (a name of @HANGUP@ would hang up the line).
void ShowLabel(const ChatWindow& w, const Str255& name) {
    CursorTo(LabelColumn, w.labelRow);
    ShowChatWord(FitText(name, LabelWidth, true), w.literal);
}

}  // namespace

void SplitChat() {
    WriteLog("Sysop started splitchat.");
    WriteNodeStatus(ChatNodeStatus, Str255());
    Session->PagePause = false;
    DoorInfo.ChatRequest = false;
    DrawStatusLine();
    ForceChatLanguage();
    ShowFrame();

    SplitChatState st;
    ShowLabel(st.sysop, Str255(Config.SysopName.view()));
    ShowLabel(st.caller, Str255(DoorInfo.UserName.view()));
    st.sysop.row = st.sysop.firstRow;
    st.caller.row = st.caller.firstRow;
    st.prefix = ChatPrefix(ChatSpeaker::Caller);

    RunChat(st, ReadSplitChatInput, HandleChar);

    PrintLn("@CLS@");
    Session->PagePause = true;
    WriteLog("Sysop ended splitchat.");
}
