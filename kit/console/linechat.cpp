// The line chat: sysop and caller type into one shared chat line that both
// screens show, each in their own colour, with word wrap at column 78 and
// the replacements of WORDWRAP.CFG applied as the text is typed.
#include "kit/console/linechat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/comm/port.h"
#include "kit/console/chat.h"
#include "kit/console/linechat_internal.h"
#include "kit/console/statusline.h"
#include "kit/console/wordwrap.h"
#include "kit/input/keys.h"
#include "kit/input/watchdog.h"
#include "kit/output/display.h"
#include "kit/output/output.h"
#include "kit/session/activitylog.h"
#include "kit/session/globals.h"
#include "kit/session/nodestatus.h"
#include "kit/util/text.h"

namespace {

constexpr int LastColumn = 78;
constexpr char FromCaller = 'c';
constexpr char FromSysop = 's';

struct LineChatState {
    Str255 line;    // the characters of the current screen line
    Str255 origin;  // per character of line: FromCaller or FromSysop
    int column = 1;
    Str255 prefix;
    Str255 shown;  // a replacement as printed: the prefix and the new text
    ChatSpeaker speaker = ChatSpeaker::Sysop;
    ChatSpeaker previous = ChatSpeaker::Sysop;
    ChatWordList words;
    // Per folded character, the entries whose watched text ends in it (bit
    // i for entry i): only those can match a line that ends in it.
    std::array<std::uint32_t, 256> endingIn{};
};

static_assert(ChatWordLines < 32, "one bit per entry of the list, and one past the last to shift by");

// The entries by the last character of their watched text, which is upper
// case (a typed character folds to it).
void IndexWords(LineChatState& st) {
    st.endingIn.fill(0);
    for (int i = 0; i < st.words.count; ++i) {
        const std::string_view from = st.words.entry[i].from.view();
        if (!from.empty()) st.endingIn[static_cast<unsigned char>(from.back())] |= std::uint32_t{1} << i;
    }
}

// The chat's own lines are read only up to their length: nothing beyond it
// is cleared.
void SetLine(LineChatState& st, std::string_view text, std::string_view origin) {
    st.line.Assign(text);
    st.origin.Assign(origin);
}

// The text and as many of its writer's marks, appended at once.
void Append(LineChatState& st, std::string_view text, char origin) {
    const std::size_t n = std::min(Str255::Capacity - st.line.size(), text.size());
    st.line += text;
    st.origin += origin == FromCaller ? RunOf<FromCaller>(n) : RunOf<FromSysop>(n);
}

// One typed character and its writer's mark (both cut at the capacity, as
// the line and its marks are always of one length).
void Append(LineChatState& st, unsigned char ch, char origin) {
    st.line += static_cast<char>(ch);
    st.origin += origin;
}

// The line and its marks cut to their first characters; what lies beyond
// is left as it is (see SetLine).
void DropLast(LineChatState& st, std::size_t n) {
    const std::size_t keep = st.line.size() > n ? st.line.size() - n : 0;
    st.line.len = st.origin.len = static_cast<std::uint8_t>(keep);
}

// Word wrap: the line's last word moves to a new line when the line holds
// more than one word (or begins with a space) and does not end in a space;
// otherwise only a new line is started and a single long word stays split.
// Out of line, as Replace below: the texts they make take no room in the
// frame of every key.
[[gnu::noinline]] void WrapLine(LineChatState& st) {
    std::string_view line = st.line.view();
    bool movable = !line.empty() && (!NthWordView(line, 2).empty() || line.front() == ' ') && line.back() != ' ';
    if (!movable) {
        PrintEmptyLine();
        SetLine(st, {}, {});
        st.column = 1;
        return;
    }
    std::size_t start = line.rfind(' ') + 1;
    Str255 word(line.substr(start));
    Str255 origin(st.origin.view().substr(start));
    EraseLeft(static_cast<std::uint8_t>(word.size()));
    PrintEmptyLine();
    SetLine(st, word.view(), origin.view());
    ShowChatWord(word, origin.view().find(FromCaller) != std::string_view::npos);
    st.column = static_cast<int>(word.size()) + 1;
}

// The line's last n characters, matched by w, erased and replaced.
[[gnu::noinline]] void Replace(LineChatState& st, const ChatWord& w, std::size_t n) {
    EraseLeft(static_cast<std::uint8_t>(n));
    DropLast(st, n);
    st.column -= static_cast<int>(n);
    const std::string_view to = w.to.view();
    st.shown.Assign(st.prefix.view());
    st.shown += to;
    if (st.column + static_cast<int>(to.size()) > LastColumn) {
        PrintEmptyLine();
        Print(st.shown);
        SetLine(st, {}, {});
        Append(st, to, FromSysop);
        st.column = static_cast<int>(to.size()) + 1;
    } else {
        Print(st.shown);
        Append(st, to, FromSysop);
        st.column += static_cast<int>(to.size());
    }
}

// The replacements, entry by entry in file order, each tested against the
// line as the earlier ones left it. The watched texts are upper case: one
// whose last character is not the line's, folded, cannot match, so only
// the entries after the last one tested that end in that character are
// looked at (most keys have none).
void ApplyReplacements(LineChatState& st) {
    for (int i = 0; !st.line.empty();) {
        const std::uint32_t candidates =
            st.endingIn[static_cast<unsigned char>(UpperChar(st.line.view().back()))] >> i << i;
        if (candidates == 0) return;
        i = std::countr_zero(candidates);
        const ChatWord& w = st.words.entry[i++];
        const std::size_t n = w.from.size();
        const std::string_view line = st.line.view();
        if (n <= line.size() && EqualsUpperCase(line.substr(line.size() - n), w.from.view())) Replace(st, w, n);
    }
}

void Type(LineChatState& st, unsigned char ch) {
    ShowChatChar(st.prefix, ch);
    Append(st, ch, st.speaker == ChatSpeaker::Caller ? FromCaller : FromSysop);
    ++st.column;
    ApplyReplacements(st);
}

void HandleChar(LineChatState& st, unsigned char ch) {
    if (st.column > LastColumn && ch != ' ' && ch != ChatCr && ch != ChatBackspace) {
        WrapLine(st);
        Type(st, ch);
        return;
    }
    switch (ch) {
    case ChatBackspace:
        if (st.column > 1) {
            EraseLeft(1);
            DropLast(st, 1);
            --st.column;
        }
        break;
    case ChatCr:
        PrintEmptyLine();
        st.column = 1;
        SetLine(st, {}, {});
        break;
    default: Type(st, ch); break;
    }
}

}  // namespace

// Step 1 takes a local key through the chat key reader, which carries out
// the sysop's keys; a byte from the caller that the reader took first is
// the caller's. Step 2 takes the caller's byte.
ChatInput ReadLineChatInput(bool& ended) {
    ChatInput in;
    if (Watchdog()) {
        unsigned char k = GetChatKey();
        if (Session->KeySource == KeyFromCaller) {
            TakeChatKey(in, ChatSpeaker::Caller, k);
            return in;
        }
        TakeChatKey(in, ChatSpeaker::Sysop, k);
        if (k == ChatEsc) {
            ended = true;
            in.accepted = false;
        }
    }
    if (!DoorInfo.LocalMode && PortCharReady()) TakeChatKey(in, ChatSpeaker::Caller, WaitChar());
    return in;
}

void LineChatWith(std::uint8_t mode, ChatInput (*read)(bool& ended), void (*loaded)(const ChatWordList&)) {
    WriteLog("Sysop started linechat.");
    WriteNodeStatus(ChatNodeStatus, Str255());
    LineChatState st;
    LoadChatWordList(st.words);
    IndexWords(st);
    if (loaded) loaded(st.words);
    DoorInfo.ChatRequest = false;
    DrawStatusLine();
    ForceChatLanguage();
    ShowDisplayFile(LanguageFile(mode == 2 ? "CHATSTA1" : "CHATSTAR"));
    Session->PagePause = false;
    st.prefix = ChatPrefix(ChatSpeaker::Sysop);

    RunChat(st, read, HandleChar);

    ShowDisplayFile(LanguageFile("CHATEND"));
    Session->PagePause = true;
    WriteLog("Sysop ended linechat.");
}

void LineChat(std::uint8_t mode) { LineChatWith(mode, ReadLineChatInput); }
