// Conference data for the conference macros: the conference configuration
// file CONFCFG.<node> in TextDir, the group's conference list <group>.NFO in
// ConfInfoDir and a conference's CONFDATA.<node>. Nothing is kept between
// calls; every call reads its file again.
#include "kit/session/conference.h"

#include <string>
#include <string_view>

#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t LineMax = 255;
constexpr std::string_view ConferenceKeyword = "CONFERENCE";
constexpr std::string_view FilePathKeyword = "CONF_FILEPATH";
// Fixed columns of a CONFCFG line (counted from 1).
constexpr std::size_t NumberColumn = 14, NumberWidth = 3;
constexpr std::size_t NameColumn = 20, NameWidth = 20;

// The conference configuration file sits in TextDir like the string table:
// joined with a backslash.
Str255 ConferenceConfigName(std::uint8_t node) {
    Str255 name = Config.TextDir + "\\CONFCFG.";
    name += IntToText(node, 0);
    return name;
}

// text is the reader's buffer, kept from line to line of a file; a line
// is looked at where it lies in it, cut to 255 characters by the read.
std::string_view ReadTextLine(DosFile& f, std::string& text) {
    CheckIo(DosReadLine(f, text, LineMax), "read", f.name);
    return text;
}

bool IsComment(std::string_view line) { return !line.empty() && line[0] == ';'; }

// The next line that is not a comment; at the end of the file the last
// line read is given, comment or not.
std::string_view ReadSkippingComments(DosFile& f, std::string& text) {
    std::string_view line = ReadTextLine(f, text);
    while (IsComment(line) && !DosEof(f)) line = ReadTextLine(f, text);
    return line;
}

void OpenChecked(DosFile& f, const Str255& name) { CheckIo(DosOpenRead(f, name.view()), "open", name.view()); }
void CloseChecked(DosFile& f) {
    const std::string name = f.name;
    CheckIo(DosClose(f), "close", name);
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width) {
    return first > line.size() ? std::string_view() : line.substr(first - 1, width);
}

bool FirstWordIs(std::string_view line, std::string_view keyword) {
    return EqualsUpperCase(NthWordView(line, 1), keyword);
}

// The name in columns 20..39 up to its first space, "_" standing for a space.
Str255 ConferenceNameOf(std::string_view line) {
    std::string name(Columns(line, NameColumn, NameWidth));
    name = name.substr(0, name.find(' '));
    for (char& c : name)
        if (c == '_') c = ' ';
    return Str255(name);
}

}  // namespace

Str255 ConfName(std::uint8_t conf) {
    DosFile f;
    OpenChecked(f, ConferenceConfigName(DoorInfo.NodeNumber));
    int found = -1;
    Str255 result;
    std::string text;
    while (!DosEof(f) && found != conf) {
        const std::string_view line = ReadSkippingComments(f, text);
        if (line.empty()) break;  // an empty line ends the file
        // The keyword fills the first columns (a shorter line cannot hold it).
        if (Columns(line, 1, ConferenceKeyword.size()) != ConferenceKeyword) continue;
        found = TextToInt(Columns(line, NumberColumn, NumberWidth));
        if (found == conf) result = ConferenceNameOf(line);
    }
    CloseChecked(f);
    return result;
}

Str255 ConfDir(std::uint8_t conf) {
    DosFile f;
    if (DosOpenRead(f, ConferenceConfigName(ThisNode).view()) != DosOk) return Str255();
    const Str255 number = IntToText(conf, 0);
    Str255 result;
    std::string text;
    while (!DosEof(f)) {
        const std::string_view line = ReadSkippingComments(f, text);
        if (line.empty()) break;
        if (NthWordView(line, 2) == number.view()) {
            result = NthWordView(line, 4);
            break;
        }
    }
    CloseChecked(f);
    return result;
}

std::uint8_t LastDirNumber(std::uint8_t conf) {
    Str255 name = ConfDir(conf) + "\\CONFDATA.";
    name += IntToText(ThisNode, 0);
    DosFile f;
    OpenChecked(f, name);
    std::uint8_t max = 0;
    std::string text;
    while (!DosEof(f)) {
        const std::string_view line = ReadSkippingComments(f, text);
        if (!FirstWordIs(line, FilePathKeyword)) continue;
        const std::int16_t n = TextToInt(NthWordView(line, 2));
        if (n > max) max = static_cast<std::uint8_t>(n);
    }
    CloseChecked(f);
    return max;
}

// Position of the conference among the group's conferences; conference 0
// does not count as a position. A later line for the same conference wins.
std::int16_t GroupConfIndex(std::uint8_t conf) {
    Str255 name = Config.ConfInfoDir + "\\";
    name += DoorInfo.AccessGroup;
    name += ".NFO";
    DosFile f;
    OpenChecked(f, name);
    std::int16_t result = 0;
    if (conf != 0) {
        result = -1;
        std::int16_t position = 1;
        std::string text;
        while (!DosEof(f)) {
            const std::string_view line = ReadTextLine(f, text);
            if (line.empty()) break;
            if (!FirstWordIs(line, ConferenceKeyword)) continue;
            const std::int16_t n = TextToInt(NthWordView(line, 2));
            if (n == conf) result = position;
            if (n != 0) ++position;
        }
    }
    CloseChecked(f);
    return result;
}
