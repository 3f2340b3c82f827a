// Fuzz target for the events file's line reader: any bytes as one line must
// give a line description and a distance without crashing, and the type
// and parameter must stay within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/events/eventline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Str255 line(bytes.substr(0, EventLineMax));
    EventLine ev = ParseEventLine(line);
    if (ev.arg.size() > 30) std::abort();
    if (!ev.hasKeyword && ev.type != 0) std::abort();
    std::int32_t distance = 0;
    for (const char* now : {"00:00:00", "12:34:56", "23:59:59"}) {
        if (EventLineQualifies(line, Str255(now), Str255("xx:xx"), NoEventDistance, distance) && distance < 0)
            std::abort();
    }
    return 0;
}
