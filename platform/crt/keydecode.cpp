#include "platform/crt/keydecode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {
constexpr char Esc = '\x1b';
constexpr unsigned char EscKey = 0x1B, EnterKey = 0x0D, BackspaceKey = 0x08;
constexpr std::size_t MaxSequenceBytes = 32;

struct KeyEntry {
    std::string bytes;
    PcKey key;
};

PcKey Extended(unsigned char scan) { return PcKey{scan, true, false}; }

// The function keys as xterm, VT220 and the Linux console send them.
struct FunctionKey {
    int number;  // 1..12
    std::vector<const char*> plain;
    const char* csiNumber;  // xterm's CSI n ~ form ("15" for F5), or the SS3 final for F1-F4
    bool ss3;
};

const FunctionKey FunctionKeys[] = {
    {1, {"\x1bOP", "\x1b[11~", "\x1b[[A"}, "P", true},
    {2, {"\x1bOQ", "\x1b[12~", "\x1b[[B"}, "Q", true},
    {3, {"\x1bOR", "\x1b[13~", "\x1b[[C"}, "R", true},
    {4, {"\x1bOS", "\x1b[14~", "\x1b[[D"}, "S", true},
    {5, {"\x1b[15~", "\x1b[[E"}, "15", false},
    {6, {"\x1b[17~"}, "17", false},
    {7, {"\x1b[18~"}, "18", false},
    {8, {"\x1b[19~"}, "19", false},
    {9, {"\x1b[20~"}, "20", false},
    {10, {"\x1b[21~"}, "21", false},
    {11, {"\x1b[23~"}, "23", false},
    {12, {"\x1b[24~"}, "24", false},
};

// PC scan codes of F1..F10 plain, shifted, with Ctrl and with Alt; F11 and
// F12 have their own codes on the enhanced keyboard.
constexpr unsigned char FBase = 0x3B, ShiftFBase = 0x54, CtrlFBase = 0x5E, AltFBase = 0x68;
constexpr unsigned char F11[4] = {0x85, 0x87, 0x89, 0x8B}, F12[4] = {0x86, 0x88, 0x8A, 0x8C};

unsigned char FunctionScan(int number, int modifier) {
    if (number == 11) return F11[modifier];
    if (number == 12) return F12[modifier];
    static constexpr unsigned char Bases[4] = {FBase, ShiftFBase, CtrlFBase, AltFBase};
    return static_cast<unsigned char>(Bases[modifier] + number - 1);
}

// xterm's modifier parameters: 2 Shift, 5 Ctrl, 3 Alt.
struct Modifier {
    const char* param;
    int index;  // into the scan code bases above
};
constexpr Modifier Modifiers[] = {{"2", 1}, {"5", 2}, {"3", 3}};

const struct {
    const char* bytes;
    unsigned char scan;
} EditingKeys[] = {
    {"\x1b[A", 0x48},  {"\x1bOA", 0x48},  {"\x1b[B", 0x50},  {"\x1bOB", 0x50},  {"\x1b[C", 0x4D},  {"\x1bOC", 0x4D},
    {"\x1b[D", 0x4B},  {"\x1bOD", 0x4B},  {"\x1b[H", 0x47},  {"\x1bOH", 0x47},  {"\x1b[1~", 0x47}, {"\x1b[7~", 0x47},
    {"\x1b[F", 0x4F},  {"\x1bOF", 0x4F},  {"\x1b[4~", 0x4F}, {"\x1b[8~", 0x4F}, {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53},
    {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51}, {"\x1b[Z", 0x0F},  // Shift-Tab
};

// Alt with a letter or digit: the PC scan code of that key.
const struct {
    const char* keys;
    unsigned char firstScan;
} AltRows[] = {
    {"qwertyuiop", 0x10},
    {"asdfghjkl", 0x1E},
    {"zxcvbnm", 0x2C},
    {"1234567890", 0x78},
};
constexpr unsigned char AltMinus = 0x82, AltEquals = 0x83;

void AddFunctionKeys(std::vector<KeyEntry>& table) {
    for (const FunctionKey& f : FunctionKeys) {
        for (const char* s : f.plain) {
            table.push_back({s, Extended(FunctionScan(f.number, 0))});
            // Alt sent as an Esc prefix to the key.
            table.push_back({std::string(1, Esc) + s, Extended(FunctionScan(f.number, 3))});
        }
        for (const Modifier& m : Modifiers) {
            PcKey key = Extended(FunctionScan(f.number, m.index));
            if (f.ss3) {
                table.push_back({std::string("\x1b[1;") + m.param + f.csiNumber, key});
                table.push_back({std::string("\x1bO") + m.param + f.csiNumber, key});
            } else {
                table.push_back({std::string("\x1b[") + f.csiNumber + ";" + m.param + "~", key});
            }
        }
    }
}

void AddAltKeys(std::vector<KeyEntry>& table) {
    for (const auto& row : AltRows) {
        std::string_view keys = row.keys;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            PcKey key = Extended(static_cast<unsigned char>(row.firstScan + i));
            table.push_back({std::string{Esc, keys[i]}, key});
            if (keys[i] >= 'a' && keys[i] <= 'z') table.push_back({std::string{Esc, char(keys[i] - 'a' + 'A')}, key});
        }
    }
    table.push_back({"\x1b-", Extended(AltMinus)});
    table.push_back({"\x1b=", Extended(AltEquals)});
}

const std::vector<KeyEntry>& KeyTable() {
    static const std::vector<KeyEntry> table = [] {
        std::vector<KeyEntry> t;
        AddFunctionKeys(t);
        for (const auto& k : EditingKeys) t.push_back({k.bytes, Extended(k.scan)});
        t.push_back({"\x1bOM", PcKey{EnterKey, false, false}});  // keypad Enter in application mode
        AddAltKeys(t);
        return t;
    }();
    return table;
}

// The table by its sequences, and every shorter start of one, so that a
// look-up costs a few hashed finds rather than a pass over the table.
struct KeyIndex {
    std::unordered_map<std::string_view, const KeyEntry*> whole;  // the first entry of those bytes
    std::unordered_set<std::string_view> starts;                  // proper prefixes of entries
    std::size_t longest = 0;
};

const KeyIndex& Index() {
    static const KeyIndex index = [] {
        KeyIndex ix;
        for (const KeyEntry& e : KeyTable()) {
            const std::string_view bytes = e.bytes;
            ix.whole.emplace(bytes, &e);
            for (std::size_t n = 1; n < bytes.size(); ++n) ix.starts.insert(bytes.substr(0, n));
            ix.longest = std::max(ix.longest, bytes.size());
        }
        return ix;
    }();
    return index;
}

// Any other control sequence a terminal may send (a modified cursor key, a
// bracketed-paste mark, an unknown function key) is swallowed whole rather
// than typed as its characters: CSI parameters, intermediates, final byte.
KeyLookup GenericSequence(std::string_view buffer) {
    KeyLookup r;
    if (buffer.size() < 2 || buffer[1] != '[') return r;
    // No key sequence is this long: a runaway one is not waited for.
    const std::size_t end = std::min(buffer.size(), MaxSequenceBytes);
    std::size_t i = 2;
    while (i < end && buffer[i] >= 0x30 && buffer[i] <= 0x3F) ++i;
    while (i < end && buffer[i] >= 0x20 && buffer[i] <= 0x2F) ++i;
    if (i == MaxSequenceBytes) return r;
    if (i == buffer.size()) {
        r.match = KeyMatch::Partial;
    } else if (buffer[i] >= 0x40 && buffer[i] <= 0x7E) {
        r.match = KeyMatch::Complete;
        r.length = i + 1;
        r.key.none = true;
    }
    return r;
}
}  // namespace

KeyLookup LookupKeySequence(std::string_view buffer) {
    const KeyIndex& ix = Index();
    // A longer entry begins with the whole buffer; the longest entry the
    // buffer begins with.
    const bool partial = buffer.size() < ix.longest && ix.starts.count(buffer) > 0;
    const KeyEntry* best = nullptr;
    for (std::size_t n = std::min(buffer.size(), ix.longest); n > 0 && !best; --n) {
        auto it = ix.whole.find(buffer.substr(0, n));
        if (it != ix.whole.end()) best = it->second;
    }
    KeyLookup generic = GenericSequence(buffer);
    KeyLookup r;
    if (partial || generic.match == KeyMatch::Partial) {
        r.match = KeyMatch::Partial;
        if (best) {
            r.length = best->bytes.size();
            r.key = best->key;
        }
        return r;
    }
    if (best && best->bytes.size() >= generic.length) {
        r.match = KeyMatch::Complete;
        r.length = best->bytes.size();
        r.key = best->key;
        return r;
    }
    return generic;
}

void KeyDecoder::PlainByte(unsigned char b, std::vector<unsigned char>& out) {
    if (b < 0x80) {
        utf8_ = Utf8Decoder{};  // an unfinished character is dropped
        if (b == '\r' || b == '\n') out.push_back(EnterKey);
        else if (b == 0x7F || b == 0x08) out.push_back(BackspaceKey);
        else if (b != 0)  // a lone 0 would read as the start of an extended key
            out.push_back(b);
        return;
    }
    char32_t u;
    if (!utf8_.Feed(b, u)) return;
    int c = UnicodeToCp437(u);
    // Characters without a code page form, and glyphs of the control codes
    // (which would act as Ctrl keys), are not typed.
    if (c >= 0x80 || (c >= 0x20 && c < 0x7F)) out.push_back(static_cast<unsigned char>(c));
}

void KeyDecoder::Drain(bool timedOut, std::vector<unsigned char>& out) {
    std::size_t used = 0;
    while (used < pending_.size()) {
        std::string_view rest = std::string_view(pending_).substr(used);
        if (rest[0] != Esc) {
            PlainByte(static_cast<unsigned char>(rest[0]), out);
            ++used;
            continue;
        }
        KeyLookup r = LookupKeySequence(rest);
        if (r.match == KeyMatch::Partial && !timedOut) break;
        if (r.length == 0) {
            out.push_back(EscKey);
            ++used;
            continue;
        }
        if (!r.key.none) {
            if (r.key.extended) out.push_back(0);
            out.push_back(r.key.code);
        }
        used += r.length;
    }
    pending_.erase(0, used);
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs, std::vector<unsigned char>& out) {
    if (bytes.empty()) return;
    pending_.append(bytes);
    since_ = nowMs;
    Drain(false, out);
}

void KeyDecoder::Expire(std::int64_t nowMs, std::vector<unsigned char>& out) {
    if (!pending_.empty() && nowMs - since_ >= EscapeTimeoutMs) Drain(true, out);
}

int KeyDecoder::TimeoutMs(std::int64_t nowMs) const {
    if (pending_.empty()) return -1;
    std::int64_t left = since_ + EscapeTimeoutMs - nowMs;
    return left > 0 ? int(left) : 0;
}
