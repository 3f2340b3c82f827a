// The line chat with its input reader given: the chat as LineChat runs it
// (word list, banners, node status, the typing rules) for a caller of the
// kit's own that hands the chat its keys without the key wait, as the fuzz
// target does.
#pragma once

#include <cstdint>

#include "kit/console/chat.h"
#include "kit/console/wordwrap.h"

// The line chat's own reader: a local key through the chat key reader (the
// sysop's keys carried out, ESC ends the chat), then a byte from the caller.
ChatInput ReadLineChatInput(bool& ended);
// LineChat(mode) with read taking each pass's input; loaded, when given,
// is shown the word list the chat has read, before the first pass.
void LineChatWith(std::uint8_t mode, ChatInput (*read)(bool& ended), void (*loaded)(const ChatWordList&) = nullptr);
