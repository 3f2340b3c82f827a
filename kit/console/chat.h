// What the line chat and the split-screen chat share: who is writing, the
// writers' colour prefixes, which keys a chat takes, how typed text is
// shown, and the loop that runs a chat. For the two chats; a door starts a
// chat with LineChat or SplitChat.
#pragma once

#include <cstdint>
#include <string>

#include "kit/output/output.h"
#include "kit/session/config.h"
#include "kit/session/globals.h"
#include "kit/util/counted.h"
#include "kit/util/text.h"
#include "platform/machine/machine.h"

enum class ChatSpeaker : std::uint8_t { Sysop, Caller };

constexpr unsigned char ChatBackspace = 8;
constexpr unsigned char ChatCr = 13;
constexpr unsigned char ChatEsc = 27;
constexpr std::uint8_t ChatNodeStatus = 17;  // "chatting with the sysop"
constexpr int ChatIdleWaitMs = 100;          // a pass with no key from either side waits this long
constexpr int SysopColourText = 10;
constexpr int CallerColourText = 11;

// One pass's input: whether either side sent a key, and the accepted
// character with its writer.
struct ChatInput {
    bool keyed = false;
    bool accepted = false;
    bool hasSpeaker = false;
    ChatSpeaker speaker = ChatSpeaker::Sysop;
    unsigned char ch = 0;
};

// Printable characters, carriage return and backspace; every other key is
// ignored on both sides.
inline bool IsChatChar(unsigned char k) { return k >= 32 || k == ChatCr || k == ChatBackspace; }

// Records key k from speaker as this pass's input.
inline void TakeChatKey(ChatInput& in, ChatSpeaker speaker, unsigned char k) {
    in.keyed = true;
    in.hasSpeaker = true;
    in.speaker = speaker;
    in.accepted = IsChatChar(k);
    in.ch = k;
}

// The first word of the writer's colour text, printed before each character.
inline Str255 ChatPrefix(ChatSpeaker speaker) {
    return NthWord(GetText(speaker == ChatSpeaker::Sysop ? SysopColourText : CallerColourText), 1);
}

// The chats show texts of languages 1..5 only: another DoorInfo.Language
// becomes 1.
inline void ForceChatLanguage() {
    if (DoorInfo.Language < 1 || DoorInfo.Language > 5) DoorInfo.Language = 1;
}

// A typed character is shown as typed: the writer's colour prefix is the
// sysop's display language and is expanded, the character never is, so a
// caller cannot make the chat run macros or colour codes.
inline void ShowChatChar(const Str255& prefix, unsigned char ch) { PrintThenLiteral(prefix, ch); }

// Text a chat shows again (a moved word, a kept line): literally when the
// caller typed any of it.
inline void ShowChatWord(const Str255& text, bool literal) {
    if (literal) PrintLiteral(text);
    else Print(text);
}

// A kept line of a split-chat window with its writer's colour prefix.
inline void ShowChatLine(const Str255& prefix, const Str255& text, bool literal) {
    if (literal) {
        Print(prefix);
        PrintLiteral(text);
    } else {
        Print(prefix + text);
    }
}

// Runs a chat until its input reader sets `ended`. Each pass takes one
// input, switches to the writer's colour prefix when the writer changes,
// handles an accepted character, and waits a little when neither side sent
// a key. The state has the writer (speaker), the writer of the last pass
// (previous) and the colour prefix.
template <class State>
void RunChat(State& st, ChatInput (*read)(bool& ended), void (*handle)(State& st, unsigned char ch)) {
    bool ended = false;
    while (!ended) {
        ChatInput in = read(ended);
        if (in.hasSpeaker) st.speaker = in.speaker;
        if (st.speaker != st.previous) {
            st.prefix = ChatPrefix(st.speaker);
            st.previous = st.speaker;
        }
        if (in.accepted) handle(st, in.ch);
        if (!in.keyed) PlatformWait(ChatIdleWaitMs);
    }
}
