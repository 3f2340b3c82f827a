// The node's configuration record and the caller's string table.
#include "kit/session/config.h"

#include <cstring>

#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr int StringRecordBytes = 256;
constexpr int StringCount = 200;
constexpr int StringsRequired = 150;  // a table with fewer records is damaged
constexpr char OutOfRangeText[] = "STRINGBASE ERROR! INDEX OUT OF RANGE!";
static_assert(sizeof(Str255) == StringRecordBytes);

// The 256 bytes of text n inside its string block, or nullptr when n is
// outside 1..200 or the blocks are not allocated.
unsigned char* TextPlace(int n) {
    if (n < 1 || n > StringCount || KitBlocks == nullptr) return nullptr;
    int block, first;
    if (n <= 50) {
        block = 0, first = 1;
    } else if (n <= 99) {
        block = 1, first = 51;
    } else if (n <= 150) {
        block = 2, first = 100;
    } else {
        block = 3, first = 151;
    }
    auto* base = static_cast<unsigned char*>(KitBlocks->slot[SlotStrings1 + block]);
    if (base == nullptr) return nullptr;
    return base + static_cast<std::size_t>(n - first) * StringRecordBytes;
}

Str255 StringTableName() {
    return Config.TextDir + "\\STRS" + IntToText(DoorInfo.Language, 0) + "." + IntToText(ThisNode, 0);
}

}  // namespace

Str255 LanguageFile(std::string_view name) {
    Str255 file;
    file.Assign(LanguageDir(Config, DoorInfo.Language).view());
    file += '\\';
    file += name;
    return file;
}

int ReadRecordFile(std::string_view dosName, void* target, std::size_t size) {
    DosFile f;
    int err = DosOpenRead(f, dosName);
    if (err != DosOk) return err;
    CheckIo(DosReadRecord(f, target, size), {}, dosName);
    CheckIo(DosClose(f), {}, dosName);
    return DosOk;
}

int ReadConfig() {
    Str255 name = DosGetEnv("TAVERN") + std::string("\\CONFIG.") + IntToText(ThisNode, 0);
    return ReadRecordFile(name.view(), &Config, sizeof Config);
}

int LoadStringTable() {
    Str255 name = StringTableName();
    DosFile f;
    int err = DosOpenRead(f, name.view());
    if (err != DosOk) return err;
    unsigned char record[StringRecordBytes];
    for (int n = 1; n <= StringsRequired; ++n) {
        CheckIo(DosReadRecord(f, record, sizeof record), {}, name.view());
        if (unsigned char* place = TextPlace(n)) std::memcpy(place, record, sizeof record);
    }
    // The last fifty texts are optional: loading stops at the first one
    // missing and the rest stay empty.
    int result = 0;
    for (int n = StringsRequired + 1; n <= StringCount; ++n) {
        if (DosReadRecord(f, record, sizeof record) != DosOk) {
            result = 1;
            break;
        }
        if (unsigned char* place = TextPlace(n)) std::memcpy(place, record, sizeof record);
    }
    CheckIo(DosClose(f), {}, name.view());
    return result;
}

Str255 GetText(int n) {
    if (n < 1 || n > StringCount) return Str255(OutOfRangeText);
    Str255 text;
    if (const unsigned char* place = TextPlace(n)) std::memcpy(static_cast<void*>(&text), place, StringRecordBytes);
    return text;
}
