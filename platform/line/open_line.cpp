/*
 * Hands the settings to the opener matching their type, which returns the line or null with its
 * own error text.
 */
#include "platform/line/line_kinds.h"

std::unique_ptr<HostLine> OpenHostLine(const LineSettings& settings, std::string& error) {
    if (settings.type == "nullmodem") return OpenSocketLine(settings, error);
    if (settings.type == "stdio") return OpenStdioLine(settings, error);
    if (settings.type == "direct") return OpenSerialLine(settings, error);
    // Matching is exact and case-sensitive, so "Direct" or an empty type ends here.
    error = "unknown line type '" + settings.type + "'";
    return nullptr;
}
