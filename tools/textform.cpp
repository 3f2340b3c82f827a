// The record tool's text form: parsing "Name = value" lines into a file's
// bytes and printing a file's bytes as such lines.
#include "tools/textform.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "kit/util/le.h"
#include "kit/util/words.h"
#include "platform/dos/cp437.h"

namespace {

constexpr char SizeName[] = "Size";
constexpr char RecordsName[] = "Records";
constexpr char RawName[] = "Raw";
constexpr std::size_t RawBytesPerLine = 16;
constexpr std::size_t ZeroBlock = 256;  // bytes compared with zero at a time

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names and keywords match in any case of their ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Two upper-case hex digits for a byte after a lead-in (a Raw line's
// blank, an escape's "\\x"), appended at once.
template <std::size_t N>
void AppendHex(std::string& out, const char (&lead)[N], std::uint8_t b) {
    constexpr char Digits[] = "0123456789ABCDEF";
    char text[N + 1];
    std::memcpy(text, lead, N - 1);
    text[N - 1] = Digits[b >> 4];
    text[N] = Digits[b & 15];
    out.append(text, N + 1);
}

// Runs of characters that stand for themselves, found eight bytes at a
// time: the texts of a record are mostly plain ASCII, and a test per byte
// costs more than the copy. Each word test is exact; the bytes after the
// last whole word are tested one at a time.

// The end of the run from `from` of ASCII characters other than the
// backslash, at most `to`.
std::size_t AsciiRunEnd(std::string_view s, std::size_t from, std::size_t to) {
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        const std::uint64_t w = LoadWord(s.data() + i);
        if ((w & HighBits) != 0 || ZeroBytes(w ^ ('\\' * EachByte)) != 0) break;
    }
    while (i < to && static_cast<unsigned char>(s[i]) < 0x80 && s[i] != '\\') ++i;
    return i;
}

// The same for the printable ASCII characters, blank to "~", other than the
// backslash.
std::size_t PrintableRunEnd(std::string_view s, std::size_t from, std::size_t to) {
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        const std::uint64_t w = LoadWord(s.data() + i);
        // A byte below 20h, or above 7Eh (one added to its low seven bits
        // carries into the high bit, or that bit is set already), or a
        // backslash.
        const bool below = BytesBelow(w, 0x20) != 0;
        const bool above = ((((w & ~HighBits) + EachByte) | w) & HighBits) != 0;
        if (below || above || ZeroBytes(w ^ ('\\' * EachByte)) != 0) break;
    }
    while (i < to) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b > 0x7E || b == '\\') break;
        ++i;
    }
    return i;
}

// The value of each hex digit (either case), -1 for every other character:
// looked up once per character of every escape and Raw line.
struct HexDigitTable {
    signed char of[256] = {};
    constexpr HexDigitTable() {
        for (signed char& v : of) v = -1;
        for (int d = 0; d < 10; ++d) of['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            of['a' + d] = static_cast<signed char>(10 + d);
            of['A' + d] = static_cast<signed char>(10 + d);
        }
    }
};
constexpr HexDigitTable HexDigits;

int HexValue(char c) { return HexDigits.of[static_cast<unsigned char>(c)]; }

// A decimal number with an optional sign; false when the text is not one
// or lies outside [lo, hi] (problem says which).
bool ParseInteger(std::string_view v, long long lo, long long hi, long long& out, std::string& problem) {
    std::string_view digits = v;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    std::size_t lead = !digits.empty() && digits[0] == '-' && digits.size() == v.size() ? 1 : 0;
    if (digits.size() <= lead || digits[lead] < '0' || digits[lead] > '9') {
        problem = v.empty() ? "no value given" : std::string(v) + " is not a number";
        return false;
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    bool whole = end == digits.data() + digits.size();
    if (ec == std::errc::result_out_of_range && whole) {
        out = lead ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    } else if (ec != std::errc() || !whole) {
        problem = std::string(v) + " is not a number";
        return false;
    }
    if (out < lo || out > hi) {
        problem = std::string(v) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    return true;
}

bool ParseReal(std::string_view v, double& out, std::string& problem) {
    std::string_view s = v;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        problem = v.empty() ? "no value given" : std::string(v) + " is not a number";
        return false;
    }
    return true;
}

template <typename T>
void Put(std::uint8_t* at, T value) {
    LittleEndian<T> le(value);
    std::memcpy(at, le.b, sizeof(T));
}

template <typename T>
T Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    LittleEndian<T> le;
    std::memcpy(le.b, bytes.data() + at, sizeof(T));
    return le.Load();
}

// text is room for the decoded value, kept by the caller from one field to
// the next so that a record's texts share one buffer. at is the field's
// first byte.
bool ParseText(const Field& f, std::string_view v, std::uint8_t* at, std::string& problem, std::string& text) {
    if (!DecodeTextValue(v, text, problem)) return false;
    std::size_t room = f.type == FieldType::Char ? 1 : f.capacity;
    if (text.size() > room) {
        problem = "text of " + std::to_string(text.size()) + " characters does not fit in " + std::to_string(room);
        return false;
    }
    if (f.type == FieldType::Char) {
        at[0] = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
        return true;
    }
    std::memset(at, 0, f.Width());
    at[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(at + 1, text.data(), text.size());
    return true;
}

// Writes the value into the field's f.Width() bytes from at.
bool ApplyValue(const Field& f, std::string_view v, std::uint8_t* at, std::string& problem, std::string& text) {
    long long n = 0;
    switch (f.type) {
    case FieldType::Bool:
        if (SameName(v, "true") || SameName(v, "false")) {
            at[0] = SameName(v, "true");
            return true;
        }
        [[fallthrough]];
    case FieldType::Byte:
        if (!ParseInteger(v, 0, 255, n, problem)) return false;
        at[0] = static_cast<std::uint8_t>(n);
        return true;
    case FieldType::I16:
        if (!ParseInteger(v, INT16_MIN, INT16_MAX, n, problem)) return false;
        Put<std::int16_t>(at, static_cast<std::int16_t>(n));
        return true;
    case FieldType::U16:
        if (!ParseInteger(v, 0, UINT16_MAX, n, problem)) return false;
        Put<std::uint16_t>(at, static_cast<std::uint16_t>(n));
        return true;
    case FieldType::I32:
        if (!ParseInteger(v, INT32_MIN, INT32_MAX, n, problem)) return false;
        Put<std::int32_t>(at, static_cast<std::int32_t>(n));
        return true;
    case FieldType::U32:
        if (!ParseInteger(v, 0, UINT32_MAX, n, problem)) return false;
        Put<std::uint32_t>(at, static_cast<std::uint32_t>(n));
        return true;
    case FieldType::Real: {
        double d;
        if (!ParseReal(v, d, problem)) return false;
        Put<double>(at, d);
        return true;
    }
    case FieldType::Char:
    case FieldType::Text: return ParseText(f, v, at, problem, text);
    }
    return false;
}

void AppendEncoded(std::string& out, std::string_view s);

template <typename T>
void AppendNumber(std::string& out, T value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Appends the field's value as the text form writes it.
void AppendValue(std::string& out, const Field& f, const std::vector<std::uint8_t>& bytes) {
    switch (f.type) {
    case FieldType::Byte:
    case FieldType::Bool: AppendNumber<unsigned>(out, bytes[f.offset]); return;
    case FieldType::Char:
        if (bytes[f.offset]) AppendEncoded(out, std::string_view(reinterpret_cast<const char*>(&bytes[f.offset]), 1));
        return;
    case FieldType::I16: AppendNumber(out, Get<std::int16_t>(bytes, f.offset)); return;
    case FieldType::U16: AppendNumber(out, Get<std::uint16_t>(bytes, f.offset)); return;
    case FieldType::I32: AppendNumber(out, Get<std::int32_t>(bytes, f.offset)); return;
    case FieldType::U32: AppendNumber(out, Get<std::uint32_t>(bytes, f.offset)); return;
    case FieldType::Real: AppendNumber(out, Get<double>(bytes, f.offset)); return;
    case FieldType::Text: {
        // A length byte larger than the field reads as the whole field.
        std::size_t len = std::min<std::size_t>(bytes[f.offset], f.capacity);
        AppendEncoded(out, std::string_view(reinterpret_cast<const char*>(bytes.data() + f.offset + 1), len));
        return;
    }
    }
}

// One parsed line.
struct Assignment {
    int line;
    std::string_view name;  // as the text writes it
    const Field* field = nullptr;  // a named field, or
    bool raw = false;              // Raw[offset] bytes
    std::size_t rawOffset = 0;
    std::string_view value;
};

std::string UnknownField(const RecordKind& kind, std::string_view name) {
    std::size_t bracket = name.find('[');
    if (bracket != std::string_view::npos)
        for (const FieldArray& a : kind.arrays)
            if (SameName(a.base, name.substr(0, bracket)))
                return "no such entry (" + a.base + "[" + std::to_string(a.first) + "] to " + a.base + "[" +
                       std::to_string(a.last) + "])";
    if (kind.countsRecords) return "no such text (texts are numbered 1 to 200)";
    return "no such field in a " + kind.name + " record";
}

// "Raw[123]": true with the offset.
bool RawOffset(std::string_view name, std::size_t& offset) {
    std::size_t base = std::strlen(RawName);
    if (name.size() < base + 3 || !SameName(name.substr(0, base), RawName) || name[base] != '[' || name.back() != ']')
        return false;
    std::string_view digits = name.substr(base + 1, name.size() - base - 2);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
    return ec == std::errc() && end == digits.data() + digits.size();
}

bool ParseRawBytes(std::string_view v, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < v.size()) {
        if (IsBlank(v[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= v.size() || HexValue(v[i]) < 0 || HexValue(v[i + 1]) < 0 ||
            (i + 2 < v.size() && !IsBlank(v[i + 2])))
            return false;
        out.push_back(static_cast<std::uint8_t>(HexValue(v[i]) * 16 + HexValue(v[i + 1])));
        i += 2;
    }
    return !out.empty();
}

// Raw lines for the bytes the fields do not give back, noted in order of
// offset: one line for up to RawBytesPerLine such bytes in a row.
class RawLines {
public:
    // Notes the bytes from at that differ from want's n.
    void Compare(const std::vector<std::uint8_t>& bytes, std::size_t at, const std::uint8_t* want, std::size_t n) {
        if (n == 0 || std::memcmp(bytes.data() + at, want, n) == 0) return;
        for (std::size_t k = 0; k < n; ++k)
            if (bytes[at + k] != want[k]) Note(at + k, bytes[at + k]);
    }
    // Notes the bytes in [from, to) that are not zero.
    void CompareWithZero(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
        static constexpr std::uint8_t Zeros[ZeroBlock] = {};
        while (from < to) {
            const std::size_t n = std::min(to - from, ZeroBlock);
            Compare(bytes, from, Zeros, n);
            from += n;
        }
    }
    std::string& Finish() {
        if (open_) text_ += '\n';
        open_ = false;
        return text_;
    }

private:
    void Note(std::size_t at, std::uint8_t b) {
        if (!open_ || at != next_ || at - start_ >= RawBytesPerLine) {
            if (open_) text_ += '\n';
            text_ += RawName;
            text_ += '[';
            text_ += std::to_string(at);
            text_ += "] =";
            start_ = at;
            open_ = true;
        }
        AppendHex(text_, " ", b);
        next_ = at + 1;
    }

    std::string text_;
    std::size_t start_ = 0, next_ = 0;
    bool open_ = false;
};

std::string SizeText(const RecordKind& kind, std::size_t size) {
    if (kind.countsRecords && size % kind.recordSize == 0 && size <= kind.defaultSize)
        return std::string(RecordsName) + " = " + std::to_string(size / kind.recordSize);
    return std::string(SizeName) + " = " + std::to_string(size);
}

bool Fail(TextFormError& e, int line, std::string_view field, std::string problem) {
    e.line = line;
    e.field = std::string(field);
    e.problem = std::move(problem);
    return false;
}

// Splits the text into assignments and settles the file's size.
bool ReadLines(const RecordKind& kind, std::string_view text, std::vector<Assignment>& out, std::size_t& size,
               TextFormError& error) {
    size = kind.defaultSize;
    int lineNo = 0;
    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark some editors write
    const Field* previous = nullptr;  // the last field named
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view body = Trim(line);
        if (body.empty() || body[0] == '#') continue;
        std::size_t eq = body.find('=');
        if (eq == std::string_view::npos) return Fail(error, lineNo, "", "expected Name = value");
        std::string_view name = Trim(body.substr(0, eq));
        std::string_view value = Trim(body.substr(eq + 1));
        if (name.empty()) return Fail(error, lineNo, "", "no field name before \"=\"");

        std::string problem;
        long long n;
        if (SameName(name, SizeName)) {
            if (!ParseInteger(value, 0, MaxRecordFileSize, n, problem)) return Fail(error, lineNo, name, problem);
            size = static_cast<std::size_t>(n);
            continue;
        }
        if (kind.countsRecords && SameName(name, RecordsName)) {
            long long most = static_cast<long long>(kind.defaultSize / kind.recordSize);
            if (!ParseInteger(value, 0, most, n, problem)) return Fail(error, lineNo, name, problem);
            size = static_cast<std::size_t>(n) * kind.recordSize;
            continue;
        }
        Assignment a;
        a.line = lineNo;
        a.name = name;
        a.value = value;
        if (RawOffset(name, a.rawOffset)) {
            a.raw = true;
        } else if (!(a.field = kind.FindAfter(name, previous))) {
            return Fail(error, lineNo, name, UnknownField(kind, name));
        } else {
            previous = a.field;
        }
        out.push_back(a);
    }
    return true;
}

}  // namespace

std::string DescribeError(const TextFormError& e) {
    std::string s = "line " + std::to_string(e.line) + ": ";
    if (!e.field.empty()) s += "field " + e.field + ": ";
    return s + e.problem;
}

bool DecodeTextValue(std::string_view value, std::string& cp437, std::string& problem) {
    cp437.clear();
    cp437.reserve(value.size());
    Utf8Decoder dec;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto b = static_cast<unsigned char>(value[i]);
        // ASCII outside a sequence stands for itself: a run of it is copied
        // at once.
        if (b < 0x80 && b != '\\' && dec.need == 0) {
            const std::size_t end = AsciiRunEnd(value, i + 1, value.size());
            cp437.append(value.data() + i, end - i);
            i = end - 1;
            continue;
        }
        if (b < 0x80 && dec.need > 0) {
            problem = "malformed UTF-8";
            return false;
        }
        if (b == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
            cp437 += '\\';
            ++i;
            continue;
        }
        if (b == '\\' && i + 3 < value.size() && value[i + 1] == 'x' && HexValue(value[i + 2]) >= 0 &&
            HexValue(value[i + 3]) >= 0) {
            cp437 += static_cast<char>(HexValue(value[i + 2]) * 16 + HexValue(value[i + 3]));
            i += 3;
            continue;
        }
        char32_t u;
        if (!dec.Feed(b, u)) continue;
        if (u == 0xFFFD) {
            problem = "malformed UTF-8";
            return false;
        }
        int c = UnicodeToCp437(u);
        if (c < 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
            problem = std::string("character ") + buf + " has no code page 437 form";
            return false;
        }
        cp437 += static_cast<char>(c);
    }
    if (dec.need > 0) {
        problem = "malformed UTF-8";
        return false;
    }
    return true;
}

namespace {

// EncodeTextValue's work, appended to out.
void AppendEncoded(std::string& out, std::string_view s) {
    std::size_t first = s.find_first_not_of(' ');
    std::size_t last = s.find_last_not_of(' ');
    // Bytes written as \xNN: control codes, DEL, the blank FFh, and spaces at
    // either end (the text form trims unescaped ones).
    auto escaped = [&](std::size_t i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F || b == 0xFF) return true;
        return b == ' ' && (first == std::string_view::npos || i < first || i > last);
    };
    auto looksLikeEscape = [&](std::size_t i) {
        return i < s.size() &&
               (s[i] == '\\' || escaped(i) ||
                (s[i] == 'x' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0));
    };
    out.reserve(out.size() + s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Between the first and the last character that is not a blank,
        // printable ASCII stands for itself: a run of it is copied at once.
        if (first != std::string_view::npos && i >= first && i <= last) {
            const std::size_t end = PrintableRunEnd(s, i, last + 1);
            if (end > i) {
                out.append(s.data() + i, end - i);
                i = end - 1;
                continue;
            }
        }
        auto b = static_cast<unsigned char>(s[i]);
        if (b == '\\') {
            // A backslash stands for itself unless what follows would make it
            // an escape, so DOS paths stay readable: C:\TAVERN\TEXT.
            out += looksLikeEscape(i + 1) ? "\\\\" : "\\";
        } else if (escaped(i)) {
            AppendHex(out, "\\x", b);
        } else {
            AppendUtf8(out, Cp437ToUnicode(b));
        }
    }
}

}  // namespace

std::string EncodeTextValue(std::string_view s) {
    std::string out;
    AppendEncoded(out, s);
    return out;
}

bool ParseRecordText(const RecordKind& kind, std::string_view text, std::vector<std::uint8_t>& bytes,
                     TextFormError& error) {
    std::vector<Assignment> lines;
    std::size_t size;
    if (!ReadLines(kind, text, lines, size, error)) return false;
    // Every field and Raw line is checked against the size before it is
    // written, so the file's own size is all the room needed.
    bytes.assign(size, 0);
    std::vector<std::uint8_t> raw;
    std::string decoded;
    for (const Assignment& a : lines) {
        if (a.raw) {
            if (!ParseRawBytes(a.value, raw)) return Fail(error, a.line, a.name, "expected hex bytes such as 0D 0A");
            if (a.rawOffset > size || raw.size() > size - a.rawOffset)
                return Fail(error, a.line, a.name, "runs past the end of the file (" + SizeText(kind, size) + ")");
            std::memcpy(bytes.data() + a.rawOffset, raw.data(), raw.size());
            continue;
        }
        const Field& f = *a.field;
        if (f.offset + f.Width() > size)
            return Fail(error, a.line, f.name, "lies beyond the end of the file (" + SizeText(kind, size) + ")");
        std::string problem;
        if (!ApplyValue(f, a.value, bytes.data() + f.offset, problem, decoded)) return Fail(error, a.line, f.name, problem);
    }
    return true;
}

std::string FormatRecordText(const RecordKind& kind, const std::vector<std::uint8_t>& bytes) {
    std::string out;
    FormatRecordText(kind, bytes, out);
    return out;
}

void FormatRecordText(const RecordKind& kind, const std::vector<std::uint8_t>& bytes, std::string& out) {
    std::size_t size = bytes.size();
    // The heading written in place, not put together from temporaries.
    out.assign("# tavrec ");
    out += kind.name;
    out += ": ";
    out += kind.description;
    out += ", ";
    AppendNumber(out, size);
    out += " bytes\n";
    if (kind.countsRecords || size != kind.defaultSize) {
        out += SizeText(kind, size);
        out += '\n';
    }

    // Each value printed is also read back as the parser reads it, into
    // piece: the bytes the field gives back. Bytes the named fields do not
    // give back (unused parts of the record, characters past a text's
    // length, a length byte larger than its field) follow as Raw lines, so
    // the text always gives the same file. The fields lie in order of
    // their offsets without overlapping, so the file is compared in one pass:
    // each field's bytes with its piece, the bytes between and after fields
    // with zero, as the parser leaves them.
    RawLines raw;
    std::vector<std::uint8_t> piece;
    std::string problem, decoded;
    std::size_t compared = 0;
    for (const Field& f : kind.fields) {
        const std::size_t width = f.Width();
        if (f.offset + width > size) continue;
        out += f.name;
        out += " = ";
        const std::size_t at = out.size();
        AppendValue(out, f, bytes);
        if (out.size() == at) out.pop_back();  // "Name =" for an empty value
        piece.assign(width, 0);
        ApplyValue(f, std::string_view(out).substr(std::min(at, out.size())), piece.data(), problem, decoded);
        out += '\n';
        raw.CompareWithZero(bytes, compared, f.offset);
        raw.Compare(bytes, f.offset, piece.data(), width);
        compared = f.offset + width;
    }
    raw.CompareWithZero(bytes, compared, size);
    out += raw.Finish();
}
