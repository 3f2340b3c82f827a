// Turns the bytes a terminal sends into PC key codes: xterm / VT220 key
// sequences from a table, Alt as an Esc prefix, UTF-8 characters to code
// page 437, and a lone Esc told apart from the start of a sequence by a
// short timeout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/cp437.h"

struct PcKey {
    unsigned char code = 0;
    bool extended = false;  // code is a scan code, delivered after a 0 byte
    bool none = false;      // a known sequence without a PC key: swallowed
};

enum class KeyMatch { None, Partial, Complete };

struct KeyLookup {
    KeyMatch match = KeyMatch::None;
    // Complete: the bytes of the sequence found at the start of the buffer.
    // Partial: the bytes of the longest shorter sequence (0 if none), which
    // is the key when the rest never comes.
    std::size_t length = 0;
    PcKey key;
};

// Looks up the start of buffer (which begins with Esc) in the key table.
KeyLookup LookupKeySequence(std::string_view buffer);

class KeyDecoder {
public:
    static constexpr int EscapeTimeoutMs = 30;

    // Bytes received at nowMs (a monotonic clock in milliseconds); the keys
    // they complete are appended to out as the keyboard queue holds them.
    void Feed(std::string_view bytes, std::int64_t nowMs, std::vector<unsigned char>& out);
    // Once the timeout has passed, a waiting sequence is taken as it stands.
    void Expire(std::int64_t nowMs, std::vector<unsigned char>& out);
    // Milliseconds until Expire has work, or -1 when nothing waits.
    int TimeoutMs(std::int64_t nowMs) const;
    bool Waiting() const { return !pending_.empty(); }

private:
    void Drain(bool timedOut, std::vector<unsigned char>& out);
    void PlainByte(unsigned char b, std::vector<unsigned char>& out);

    std::string pending_;
    std::int64_t since_ = 0;
    Utf8Decoder utf8_;
};
