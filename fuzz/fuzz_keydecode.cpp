// Fuzz target for the key decoder: arbitrary terminal bytes, fed in pieces
// whose sizes the input chooses. The keys must be well formed (a 0 byte is
// always followed by a scan code), the same whether the bytes came whole or
// in pieces, and nothing may stay waiting after the escape timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crt/keydecode.h"

namespace {
void CheckWellFormed(const std::vector<unsigned char>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == 0 && ++i == keys.size()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder whole;
    std::vector<unsigned char> a;
    whole.Feed(bytes, 0, a);
    whole.Expire(KeyDecoder::EscapeTimeoutMs, a);

    KeyDecoder pieces;
    std::vector<unsigned char> b;
    for (std::size_t i = 0; i < bytes.size(); i += piece) pieces.Feed(bytes.substr(i, piece), 0, b);
    pieces.Expire(KeyDecoder::EscapeTimeoutMs, b);

    CheckWellFormed(a);
    if (a != b) std::abort();
    if (whole.Waiting() || pieces.Waiting()) std::abort();
    if (a.size() > 2 * bytes.size()) std::abort();
    return 0;
}
