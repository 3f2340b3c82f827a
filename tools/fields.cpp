// Field tables of the record tool, taken from the record layouts so that a
// field's offset and width can never drift from what the kit reads.
#include "tools/fields.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "kit/session/records.h"

namespace {

// Builds the tables that give each named field of a record kind its offset, type and text
// capacity. The Make functions fill a RecordKind from the record layouts, Indexed checks the order
// of its fields and adds the upper-case name index, and RecordKinds keeps the four finished kinds
// for the life of the program. Callers fetch a kind with FindRecordKind and its fields with Find
// or FindAfter. The Field pointers handed out point into that kind's own vector, so a finished
// kind must stay unchanged.
template <typename T>
struct IsCounted : std::false_type {};
template <std::size_t N>
struct IsCounted<CountedString<N>> : std::true_type {};

// Chooses the field type at compile time from the member's declared type. The last static_assert
// depends on T, so it fires only for a type no branch accepts: a layout member of a new type stops
// the build.
template <typename T>
constexpr FieldType TypeOf() {
    if constexpr (IsCounted<T>::value) return FieldType::Text;
    else if constexpr (std::is_same_v<T, char>) return FieldType::Char;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return FieldType::Byte;
    else if constexpr (std::is_same_v<T, I16>) return FieldType::I16;
    else if constexpr (std::is_same_v<T, U16>) return FieldType::U16;
    else if constexpr (std::is_same_v<T, I32>) return FieldType::I32;
    else if constexpr (std::is_same_v<T, U32>) return FieldType::U32;
    else if constexpr (std::is_same_v<T, F64>) return FieldType::Real;
    else static_assert(sizeof(T) == 0, "a field type the record tool does not know");
}

template <typename T>
Field Make(const char* name, std::size_t offset, bool boolean) {
    FieldType type = TypeOf<T>();
    // The flag overrides the deduced type whatever it was, and Width counts a Bool as one byte, so
    // only one-byte members may be marked boolean.
    if (boolean) type = FieldType::Bool;
    // The capacity leaves out the length byte and Width adds it again: a text member of 31 bytes
    // gets capacity 30 and width 31.
    return Field{name, offset, type, type == FieldType::Text ? sizeof(T) - 1 : 0};
}

// One named member of a record layout; BOOLEAN for its boolean bytes
// (Bool8 is a plain byte to the compiler).
#define FIELD(R, F) Make<decltype(R::F)>(#F, offsetof(R, F), false)
#define BOOLEAN(R, F) Make<decltype(R::F)>(#F, offsetof(R, F), true)

// Adds the entries first to last, each a length byte and capacity characters. With first 1 and
// capacity 65 the stride is 66, so KeyMacros[3] starts 2 * 66 = 132 bytes past offset.
void AddTextArray(RecordKind& k, const char* base, int first, int last, std::size_t offset, std::size_t capacity) {
    for (int i = first; i <= last; ++i) {
        std::size_t at = offset + (capacity + 1) * static_cast<std::size_t>(i - first);
        k.fields.push_back(Field{std::string(base) + "[" + std::to_string(i) + "]", at, FieldType::Text, capacity});
    }
    // UnknownField quotes this range when a text names an entry outside it, so it has to match the
    // loop's bounds.
    k.arrays.push_back(FieldArray{base, first, last});
}

// Protocol names and language directories share one region of the record;
// the tool offers the entries that lie inside it without overlapping.
constexpr int LastProtocolEntry = int((LanguageDirsOffset - ProtocolNamesOffset) / ProtocolNameWidth) - 1;
// The division drops an entry that would only partly fit, and the minus one turns a count into the
// last index of a family numbered from 0: a gap of 100 bytes with entries of 30 gives 3 entries,
// the last being 2.
constexpr int LastLanguageEntry = int((offsetof(ConfigRecord, Lines25) - LanguageDirsOffset) / LanguageDirWidth) - 1;
constexpr int KeyMacroCount = 20;

// A kind whose file is one record of a fixed size.
RecordKind OneRecordKind(std::string name, std::string description, std::size_t size) {
    RecordKind k;
    k.name = std::move(name);
    k.description = std::move(description);
    k.defaultSize = size;
    // With false the parser takes only a Size line for the length; "Records" would be looked up as
    // a field name.
    k.countsRecords = false;
    k.recordSize = size;
    return k;
}

RecordKind MakeConfig() {
    using R = ConfigRecord;
    RecordKind k = OneRecordKind("config", "BBS configuration CONFIG.<node>", sizeof(R));
    // Fields are listed in the order of the layout, since Indexed aborts on one that starts before
    // its predecessor ends. A new member belongs at its place in the record, not at the end of the
    // list.
    k.fields = {
        FIELD(R, BoardName),         FIELD(R, SysopName),        FIELD(R, BoardLocation),   FIELD(R, TextDir),
        FIELD(R, SystemDir),         FIELD(R, ConfInfoDir),      FIELD(R, LogDir),          FIELD(R, ComIrq),
        FIELD(R, ComVectorText),     FIELD(R, ComBaseText),      FIELD(R, ComDriver),       FIELD(R, ComPort),
        FIELD(R, ComBaud),           FIELD(R, ComParity),        FIELD(R, ComDataBits),     FIELD(R, ComStopBits),
        FIELD(R, ModemHangupText),   FIELD(R, ModemOffHookText), FIELD(R, SysopPassword),   FIELD(R, SecondPassword),
        FIELD(R, NewUserPassword),   FIELD(R, VipPassword),      BOOLEAN(R, RingFlash),     BOOLEAN(R, RingSound),
        BOOLEAN(R, UseSxDoor),       FIELD(R, NodeCount),        BOOLEAN(R, ScreenBlanker), FIELD(R, BlankSeconds),
        FIELD(R, StatusForeground),  FIELD(R, StatusBackground), FIELD(R, AlertForeground), BOOLEAN(R, MonoDisplay),
        BOOLEAN(R, GroupConfNumbers)};
    AddTextArray(k, "KeyMacros", 1, KeyMacroCount, offsetof(R, KeyMacros), 65);
    // AddTextArray adds the length byte itself, so the width of a whole entry goes in less one.
    AddTextArray(k, "ProtocolNames", 0, LastProtocolEntry, ProtocolNamesOffset, ProtocolNameWidth - 1);
    AddTextArray(k, "LanguageDirs", 0, LastLanguageEntry, LanguageDirsOffset, LanguageDirWidth - 1);
    // These flags lie behind the language directories, so they can only be added once the arrays
    // are in.
    for (Field f : {BOOLEAN(R, Lines25), BOOLEAN(R, Lines30), BOOLEAN(R, Lines34), BOOLEAN(R, Lines43),
                    BOOLEAN(R, Lines50), BOOLEAN(R, Lines60), BOOLEAN(R, RingAlert)})
        k.fields.push_back(f);
    return k;
}

RecordKind MakeDoorInfo() {
    using R = DoorInfoRecord;
    RecordKind k = OneRecordKind("doorinfo", "door information TAVDOOR.<node> / SXDOOR.<node>", sizeof(R));
    k.fields = {FIELD(R, UserName),      FIELD(R, UserLocation),   FIELD(R, RealName),      FIELD(R, NetName),
                FIELD(R, Password),      FIELD(R, PhoneNumber),    FIELD(R, ComputerType),  FIELD(R, AccessGroup),
                FIELD(R, ConfNumber),    FIELD(R, ConfNumberHigh), FIELD(R, PageLength),    FIELD(R, Ratio),
                FIELD(R, RatioType),     FIELD(R, SecurityLevel),  FIELD(R, Calls),         FIELD(R, UploadFiles),
                FIELD(R, DownloadFiles), FIELD(R, UploadBytes),    FIELD(R, DownloadBytes), FIELD(R, BytesUsed),
                FIELD(R, ByteLimit),     FIELD(R, MessagesLeft),   FIELD(R, MessagesRead),  FIELD(R, CpsUp),
                FIELD(R, CpsDown),       FIELD(R, LastDateOn),     FIELD(R, SecondsLeft),   FIELD(R, Field384),
                FIELD(R, Language),      FIELD(R, Protocol),       BOOLEAN(R, Hidden),      FIELD(R, SentBy),
                BOOLEAN(R, ForceFlagF),  FIELD(R, WhoFlag),        FIELD(R, LogonTime),     FIELD(R, OnlineBaud),
                FIELD(R, BaudText),      BOOLEAN(R, SysopFlagS),   BOOLEAN(R, SysopFlagC),  BOOLEAN(R, StatusLineOn),
                BOOLEAN(R, CaptureOn),   BOOLEAN(R, SysopFlagF),   BOOLEAN(R, ChatRequest), FIELD(R, Emulation),
                BOOLEAN(R, LocalMode),   FIELD(R, Field1114),      FIELD(R, NodeNumber),    FIELD(R, NodeOff)};
    return k;
}

RecordKind MakeNode() {
    using R = NodeStatusRecord;
    RecordKind k = OneRecordKind("node", "node status NODE.<n>", sizeof(R));
    k.fields = {FIELD(R, UserName), FIELD(R, UserLocation), FIELD(R, Field62),     FIELD(R, Baud),   FIELD(R, WhoFlag),
                FIELD(R, Status),   FIELD(R, Activity),     FIELD(R, SecondsLeft), FIELD(R, Field97)};
    // The four bytes become separate Byte fields, built by hand because AddTextArray makes only
    // Text entries.
    for (int i = 0; i < 4; ++i)
        k.fields.push_back(
            Field{"Conference[" + std::to_string(i) + "]", offsetof(R, Conference) + i, FieldType::Byte, 0});
    k.arrays.push_back(FieldArray{"Conference", 0, 3});
    // NodeOff follows the Conference bytes in the record, hence its place after the loop.
    k.fields.push_back(FIELD(R, NodeOff));
    return k;
}

// The message in UnknownField spells out "1 to 200", so a change here must be made there too.
constexpr int StringCount = 200;
constexpr std::size_t StringRecordSize = 256;

RecordKind MakeStrings() {
    // Initialized by position, so the order of RecordKind's members matters. The empty braces are
    // fields, arrays and byName, which Indexed or the loop below fills.
    RecordKind k{
        "strings", "string table STRS<language>.<node>", StringCount * StringRecordSize, true, StringRecordSize, {},
        {}, {}};
    // The names are bare numbers from 1, and text n starts at (n - 1) * 256: "3" covers bytes 512
    // to 767, so it needs a file of at least 3 records.
    for (int n = 1; n <= StringCount; ++n)
        k.fields.push_back(Field{std::to_string(n), (n - 1) * StringRecordSize, FieldType::Text, 255});
    return k;
}

#undef FIELD
#undef BOOLEAN

// Folds ASCII letters only, whatever the locale. The index and the lookup must fold alike, or
// names would not be found.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Longest field name Find folds; the tables' longest is some twenty.
constexpr std::size_t NameRoom = 64;

RecordKind Indexed(RecordKind k) {
    // The fields lie in order of their offsets without overlapping: the
    // text form compares a file with its printed fields in one pass.
    std::size_t end = 0;
    for (const Field& f : k.fields) {
        // RecordKinds builds all the kinds together, so one badly ordered table stops the tool at
        // its first lookup, whichever kind was asked for.
        if (f.offset < end) std::abort();
        end = f.offset + f.Width();
    }
    for (std::size_t i = 0; i < k.fields.size(); ++i) {
        std::string up = k.fields[i].name;
        for (char& c : up) c = Upper(c);
        // Find copies names into a buffer of NameRoom characters, and this check keeps longestName
        // within it.
        if (up.size() > NameRoom) std::abort();
        k.longestName = std::max(k.longestName, up.size());
        // Positions are stored, not pointers, so they stay right when the kind is moved out of
        // here. The size is taken above, before up is moved from.
        k.byName.emplace(std::move(up), i);
    }
    return k;
}

}  // namespace

const Field* RecordKind::Find(std::string_view name) const {
    // Folded on the stack: a name longer than every field's is none of them.
    char up[NameRoom];
    // This test also bounds the loop below, as longestName never exceeds NameRoom.
    if (name.size() > longestName) return nullptr;
    for (std::size_t i = 0; i < name.size(); ++i) up[i] = Upper(name[i]);
    // The transparent hash and equal_to<> let the view be looked up without building a
    // std::string.
    auto it = byName.find(std::string_view(up, name.size()));
    return it == byName.end() ? nullptr : &fields[it->second];
}

// previous must be null or point into this kind's fields, as its index comes from pointer
// subtraction. A name that is out of order, in another case or after the last field falls through
// to Find.
const Field* RecordKind::FindAfter(std::string_view name, const Field* previous) const {
    const std::size_t next = previous ? static_cast<std::size_t>(previous - fields.data()) + 1 : 0;
    if (next < fields.size() && fields[next].name == name) return &fields[next];
    return Find(name);
}

std::size_t Field::Width() const {
    switch (type) {
    case FieldType::Byte:
    case FieldType::Bool:
    case FieldType::Char: return 1;
    case FieldType::I16:
    case FieldType::U16: return 2;
    case FieldType::I32:
    case FieldType::U32: return 4;
    case FieldType::Real: return 8;
    // The length byte comes on top of the characters.
    case FieldType::Text: return capacity + 1;
    }
    return 0;
}

const std::vector<const RecordKind*>& RecordKinds() {
    // Built on the first call. The vector below holds the addresses of these statics, so they come
    // first and are never copied.
    static const RecordKind config = Indexed(MakeConfig()), doorinfo = Indexed(MakeDoorInfo()),
                            node = Indexed(MakeNode()), strings = Indexed(MakeStrings());
    static const std::vector<const RecordKind*> kinds = {&config, &doorinfo, &node, &strings};
    return kinds;
}

// Kind names must match exactly, unlike field names: "Config" finds nothing.
const RecordKind* FindRecordKind(std::string_view name) {
    for (const RecordKind* k : RecordKinds())
        if (k->name == name) return k;
    return nullptr;
}
