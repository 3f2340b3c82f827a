/*
 * Turns display files, display-language texts and online messages into what a caller's terminal
 * gets. BoardScreen reads a file and passes it to ExpandForCaller, which expands every macro line
 * by line; MessageForCaller lets only colour codes through to the same expansion. Both set the
 * kit's global records first, because the expansion reads them, and leave them set for that
 * caller.
 */
#include "board/screens.h"

#include "kit/output/expand.h"
#include "kit/session/globals.h"
#include "platform/dos/dos.h"

namespace {

// The expansion reads one text of at most this many characters at a time.
constexpr std::size_t ExpandChunk = 255;
// A display file longer than this is shown only this far.
constexpr std::size_t MaxScreenBytes = 64 * 1024;
constexpr std::size_t ColourCodeLength = 4;  // "@X", background, foreground

std::string ExpandLine(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += ExpandChunk) {
        const Pieces pieces = ExpandMacros(Str255(text.substr(at, ExpandChunk)), Pass::Screen);
        for (const Str255& piece : pieces.p) out += piece.view();
    }
    return out;
}

}  // namespace

std::string ExpandForCaller(std::string_view text, const ConfigRecord& config, const DoorInfoRecord& caller) {
    // The macros read the kit's global records, as they do in the door.
    Config = config;
    DoorInfo = caller;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        // Line ends are kept out of the expansion and copied unchanged. In "Hi\r\n\r\nBye" end is
        // 2 and next is 6, so four bytes are copied as they are, blank line included.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        out += ExpandLine(text.substr(start, end - start));
        std::size_t next = end;
        while (next < text.size() && (text[next] == '\r' || text[next] == '\n')) ++next;
        out += text.substr(end, next - end);
        start = next;
    }
    return out;
}

std::string MessageForCaller(std::string_view text, const DoorInfoRecord& caller) {
    DoorInfo = caller;  // the colours follow the caller's emulation
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    std::string out;
    std::size_t at = 0;
    for (std::size_t code; (code = text.find("@X", at)) != std::string_view::npos;) {
        // Both digits must be present and hexadecimal: "@X1F" is a colour, while "@XYZ" or an "@X"
        // at the end of the text is copied as typed.
        const bool colour = code + 3 < text.size() && hex(text[code + 2]) && hex(text[code + 3]);
        out += text.substr(at, code - at);
        // Only these four characters reach the expansion, so a @USERNAME@ written by another
        // caller stays plain text.
        if (colour) out += ExpandLine(text.substr(code, ColourCodeLength));
        else out += text.substr(code, 2);
        // The search goes on after the part just handled, at least two characters further, so the
        // loop ends.
        at = code + (colour ? ColourCodeLength : 2);
    }
    out += text.substr(at);
    return out;
}

std::string BoardScreen(std::string_view name, const ConfigRecord& config, const DoorInfoRecord& caller) {
    const std::string dosName = DosGetEnv("TAVERN") + "\\BOARD\\" + std::string(name) + ".PCB";
    DosFile f;
    if (DosOpenRead(f, dosName) != DosOk) return {};
    std::string text;
    unsigned char b;
    // The size is tested first, so a file of 70000 bytes stops at 65536 and the rest is not read.
    while (text.size() < MaxScreenBytes && !DosEof(f) && DosReadByte(f, b) == DosOk)
        text.push_back(static_cast<char>(b));
    return ExpandForCaller(text, config, caller);
}
