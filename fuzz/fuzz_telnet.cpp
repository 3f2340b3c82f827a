// Fuzz target for the telnet side of a line: arbitrary bytes from a peer,
// fed in pieces whose sizes the input chooses. The codec must never yield
// more data than it was given, and two codecs must always settle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/line/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    TelnetCodec codec;
    std::string out, replies;
    for (std::size_t i = 0; i < size; i += piece) {
        std::size_t n = size - i < piece ? size - i : piece;
        std::size_t before = out.size();
        codec.Decode(data + i, n, out, replies);
        if (out.size() - before > n) std::abort();
    }
    // The answers owed to such a peer are never more than what it sent, plus
    // the one terminal-type request.
    if (replies.size() > size + 6) std::abort();

    std::string escaped;
    codec.Encode(data, size, escaped);
    TelnetCodec peer;
    std::string back, ignored;
    peer.Decode(reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size(), back, ignored);
    if (back.size() > size) std::abort();
    return 0;
}
