// Counted strings and the configuration's indexed tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "kit/session/records.h"

namespace {

unsigned char* Bytes(ConfigRecord& cfg) { return reinterpret_cast<unsigned char*>(&cfg); }

void PutCounted(ConfigRecord& cfg, std::size_t at, unsigned char len, const char* chars) {
    Bytes(cfg)[at] = len;
    std::memcpy(Bytes(cfg) + at + 1, chars, std::strlen(chars));
}

TEST(ConfigTables, EntriesInsideTheRecordOnly) {
    // The two tables overlap further on, so each gets its own record.
    auto protocols = std::make_unique<ConfigRecord>();  // value-initialised: all zero
    auto languages = std::make_unique<ConfigRecord>();
    PutCounted(*protocols, ProtocolNamesOffset + 31 * 1, 6, "Zmodem");
    PutCounted(*protocols, ProtocolNamesOffset + 31 * 191, 4, "Last");   // ends at byte 9980
    PutCounted(*protocols, ProtocolNamesOffset + 31 * 192, 5, "Outer");  // would end past 10000
    PutCounted(*languages, LanguageDirsOffset + 61 * 1, 9, "C:\\LANG\\1");
    PutCounted(*languages, LanguageDirsOffset + 61 * 86, 4, "Last");  // ends at byte 9950
    PutCounted(*languages, LanguageDirsOffset + 61 * 87, 5, "Outer");

    struct Case {
        int n;
        const char* protocol;
        const char* language;
    } cases[] = {
        {0, "", ""},       {1, "Zmodem", "C:\\LANG\\1"},
        {-1, "", ""},      {191, "Last", ""},
        {192, "", ""},     {86, "", "Last"},
        {87, "", ""},      {INT_MAX, "", ""},
        {INT_MIN, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProtocolName(*protocols, c.n).str(), c.protocol) << c.n;
        EXPECT_EQ(LanguageDir(*languages, c.n).str(), c.language) << c.n;
    }

    // A length byte larger than the field reads the whole field, nothing after.
    PutCounted(*protocols, ProtocolNamesOffset + 31 * 3, 200, "Twelve chars");
    CountedString<30> whole = ProtocolName(*protocols, 3);
    EXPECT_EQ(whole.size(), 30u);
    EXPECT_EQ(whole.view().substr(0, 12), "Twelve chars");
    EXPECT_EQ(whole.view()[12], '\0');
}

TEST(CountedString, CutsAtItsCapacity) {
    CountedString<5> s("abcdefgh");
    EXPECT_EQ(s.str(), "abcde");
    EXPECT_EQ(s.len, 5);
    s.Set("ab");
    EXPECT_EQ(s.ch[2], 0);  // characters past the length are zero
    s += "cdefg";
    EXPECT_EQ(s.str(), "abcde");
    s.Truncate(2);
    EXPECT_EQ(s.str(), "ab");
    EXPECT_EQ(s.At(1), 'a');
    EXPECT_EQ(s.At(3), '\0');

    CountedString<3> damaged;
    damaged.len = 250;
    std::memcpy(damaged.ch, "xyz", 3);
    EXPECT_EQ(damaged.str(), "xyz");
    Str255 copy(damaged);
    EXPECT_EQ(copy.str(), "xyz");
}

}  // namespace
