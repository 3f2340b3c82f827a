// Fuzz target: number parsing and the minute count between two times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    Str255 text(in);
    std::int32_t v32 = 0;
    bool isNumber = TextToLong(text, v32);
    std::int16_t v16 = TextToInt(text);
    // TextToInt is the low 16 bits of the same number, 0 when not a number.
    if (v16 != (isNumber ? static_cast<std::int16_t>(static_cast<std::uint32_t>(v32) & 0xFFFF) : 0)) std::abort();

    // Two texts split at the first byte; any pair ends, within one day of
    // steps, with a whole number of minutes or the "no time" answer.
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    Str255 start(in.substr(0, cut)), now(in.substr(cut));
    std::int32_t s = ElapsedSeconds(start, now);
    if (s != 2147483647 && (s < 0 || s % 60 != 0 || s > 1440 * 60)) std::abort();
    return 0;
}
