// The session files: configuration, string table, door information, node
// status and activity log, on a small BBS tree in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/comm/uart.h"
#include "kit/session/activitylog.h"
#include "kit/session/config.h"
#include "kit/session/doorinfo.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "kit/session/nodestatus.h"
#include "kit/session/startup.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/bbs.h"

namespace {

// Google Test builds a new fixture object for each test, so every test works on its own tree for
// node 1 and may change or delete files in it freely. The kit's globals outlive the object, which
// is why both ends of a test reset them.
class SessionFiles : public ::testing::Test {
protected:
    BbsTree tree{1};

    void SetUp() override {
        // The reset goes before the assignments, and whoever resets again within a test has to
        // repeat them and allocate the blocks anew, as the string table tail test does.
        ResetKitState();
        // ReadConfig looks for CONFIG.<node> in the folder this variable names. The last argument
        // replaces a value left by an earlier test, whose temporary folder is another one.
        setenv("TAVERN", tree.home.c_str(), 1);
        Config = tree.config;
        DoorInfo = tree.info;
        ThisNode = 1;
        AllocateKitBlocks();
    }
    void TearDown() override { ResetKitState(); }

    // A table whose record k holds "T<k+1>", with `records` records and
    // optionally half a record more.
    void WriteNumberedTable(int node, int language, int records, bool halfRecordMore = false) {
        // A record is a whole Str255: a length byte and 255 characters, 256 bytes however short
        // the text. GetText counts from 1, so text 51 is record 50 and starts at byte 12800.
        std::string bytes;
        for (int n = 1; n <= records; ++n) {
            Str255 text("T" + std::to_string(n));
            bytes.append(reinterpret_cast<const char*>(&text), sizeof text);
        }
        if (halfRecordMore) {
            Str255 text("HALF");
            // Half a record is 128 bytes, so 170 records and a half make a file of 43648 bytes,
            // which is not a multiple of 256.
            bytes.append(reinterpret_cast<const char*>(&text), sizeof text / 2);
        }
        tree.WriteFile(tree.text + "/STRS" + std::to_string(language) + "." + std::to_string(node), bytes);
    }

    std::string NodeFile(int n) const { return tree.system + "/NODE." + std::to_string(n); }
};

TEST_F(SessionFiles, StringTableLookupCrossesEveryBlockBoundary) {
    // Language 3 on node 12 reads STRS3.12.
    ThisNode = 12;
    DoorInfo.Language = 3;
    WriteNumberedTable(12, 3, 200);
    ASSERT_EQ(LoadStringTable(), 0);

    const char* outOfRange = "STRINGBASE ERROR! INDEX OUT OF RANGE!";
    // The table is held in four blocks, and the pairs 50/51, 99/100 and 150/151 lie on the two
    // sides of each seam. The second block has 12544 / 256 = 49 records, texts 51 to 99. Zero,
    // negative and too large numbers must give the error text instead of reaching outside a block.
    struct Case {
        int n;
        std::string text;
    } cases[] = {
        {1, "T1"},     {50, "T50"},   {51, "T51"},     {99, "T99"},       {100, "T100"},    {150, "T150"},
        {151, "T151"}, {200, "T200"}, {0, outOfRange}, {201, outOfRange}, {-1, outOfRange}, {32767, outOfRange},
    };
    for (const Case& c : cases) EXPECT_EQ(GetText(c.n).str(), c.text) << "text " << c.n;
}

TEST_F(SessionFiles, StringTableTailIsOptional) {
    // Only the records after the 150th may be missing. The load then returns 1 and keeps the whole
    // records it got: with 170 in the file, texts 151 to 170 are there and 171 to 200 are empty.
    // Bytes after record 200 do not matter, so the last case returns 0.
    struct Case {
        int records;
        bool halfRecordMore;
        int result;
        int lastLoaded;
    } cases[] = {
        {170, false, 1, 170},
        {170, true, 1, 170},  // a half record is not taken in part
        {150, false, 1, 150},
        {200, true, 0, 200},
    };
    for (const Case& c : cases) {
        // Each case starts from empty blocks. Otherwise the 150 record case would still find T151
        // to T170 from the case before it.
        ResetKitState();
        Config = tree.config;
        DoorInfo = tree.info;
        ThisNode = 1;
        AllocateKitBlocks();
        WriteNumberedTable(1, 1, c.records, c.halfRecordMore);
        SCOPED_TRACE(c.records);
        EXPECT_EQ(LoadStringTable(), c.result);
        EXPECT_EQ(GetText(c.lastLoaded).str(), "T" + std::to_string(c.lastLoaded));
        // These numbers are within 1 to 200, so a text that was not loaded reads as empty and not
        // as the out of range message. With 200 records the loop has nothing to do.
        for (int n = c.lastLoaded + 1; n <= 200; ++n) EXPECT_TRUE(GetText(n).empty()) << n;
    }
}

TEST_F(SessionFiles, StringTableMissingOrUnloadedReadsEmpty) {
    EXPECT_EQ(LoadStringTable(), DosFileNotFound);
    EXPECT_TRUE(GetText(72).empty());
    EXPECT_TRUE(GetText(1).empty());
    // Without the blocks (before start-up or after the end) nothing is read.
    ReleaseKitBlocks();
    EXPECT_TRUE(GetText(72).empty());
}

TEST_F(SessionFiles, StringTableShorterThan150RecordsEndsTheRun) {
    WriteNumberedTable(1, 1, 100);
    // EXPECT_EXIT makes the call in a child process, so the run that ends there does not take the
    // other tests with it. The pattern is matched against what the child wrote to standard error.
    EXPECT_EXIT(LoadStringTable(), ::testing::ExitedWithCode(100), "Runtime error 100");
}

TEST_F(SessionFiles, ConfigurationIsReadFromTheHomeDirectory) {
    // SetUp has already copied the tree's configuration into Config. Without clearing it, the
    // directory check below would pass even if nothing were read.
    std::memset(static_cast<void*>(&Config), 0, sizeof Config);
    tree.config.NodeCount = 9;
    tree.WriteConfig(1);
    EXPECT_EQ(ReadConfig(), 0);
    EXPECT_EQ(Config.NodeCount, 9);
    EXPECT_EQ(Config.SystemDir.str(), tree.system);

    // Cleared again so that the 9 from the first read cannot remain: the zero at the end shows
    // that a failed open leaves Config untouched.
    std::memset(static_cast<void*>(&Config), 0, sizeof Config);
    ThisNode = 2;  // no CONFIG.2
    EXPECT_EQ(ReadConfig(), DosFileNotFound);
    EXPECT_EQ(Config.NodeCount, 0);
}

TEST_F(SessionFiles, ShortConfigurationEndsTheRun) {
    // A missing file gives the caller an error code, but a file that opens and is too short for
    // the record ends the run.
    tree.WriteFile(tree.home + "/CONFIG.1", std::string(9999, '\0'));
    EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(100), "Runtime error 100");
}

TEST_F(SessionFiles, DoorInformationComesFromSxDoorOnlyWhenAsked) {
    // TAVDOOR is the normal source. SXDOOR is taken only when it is both asked for and present, so
    // the third case falls back to TAVDOOR and the first ignores an SXDOOR that exists.
    struct Case {
        bool useSxDoor, tavDoor, sxDoor;
        const char* user;
    } cases[] = {
        {false, true, true, "TAV USER"},
        {true, true, true, "SX USER"},
        {true, true, false, "TAV USER"},
        {true, false, true, "SX USER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useSxDoor << c.tavDoor << c.sxDoor);
        // Files of the previous case must go first. The result is not checked, because either file
        // may not exist.
        std::remove((tree.system + "/TAVDOOR.1").c_str());
        std::remove((tree.system + "/SXDOOR.1").c_str());
        if (c.tavDoor) {
            // Both files are written from the same record, and only the user name differs, so the
            // name read back tells which file was used.
            SetText(tree.info.UserName, "TAV USER");
            tree.WriteDoorInfo(1, "TAVDOOR");
        }
        if (c.sxDoor) {
            SetText(tree.info.UserName, "SX USER");
            tree.WriteDoorInfo(1, "SXDOOR");
        }
        std::memset(static_cast<void*>(&DoorInfo), 0, sizeof DoorInfo);
        Config.UseSxDoor = c.useSxDoor;
        ReadDoorInfo();
        EXPECT_EQ(DoorInfo.UserName.str(), c.user);
    }
}

// Without a door information record there is no caller to serve: the run
// ends as a failed open does, naming the file, with the DOS error as exit
// code (not as a session that ended well).
TEST_F(SessionFiles, MissingDoorInformationEndsTheRunWithTheDosError) {
    // An SXDOOR file that was not asked for does not help, and when it was asked for but is
    // missing too, the report names TAVDOOR, the last one tried. A missing folder gives DOS error
    // 3 instead of 2. In NOWHERE.TAVDOOR the unescaped dot stands for the path separator.
    struct Case {
        bool useSxDoor, sxDoor;
        const char* systemDir;  // "" for the tree's own
        int code;
        std::string report;
    } cases[] = {
        {false, false, "", 2, "Runtime error 2: door information file not found: .*TAVDOOR\\.1"},
        {false, true, "", 2, "Runtime error 2: door information file not found: .*TAVDOOR\\.1"},
        {true, false, "", 2, "Runtime error 2: door information file not found: .*TAVDOOR\\.1"},
        {false, false, "NOWHERE", 3, "Runtime error 3: door information folder not found: NOWHERE.TAVDOOR\\.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        std::remove((tree.system + "/TAVDOOR.1").c_str());
        std::remove((tree.system + "/SXDOOR.1").c_str());
        if (c.sxDoor) tree.WriteDoorInfo(1, "SXDOOR");
        Config.UseSxDoor = c.useSxDoor;
        if (*c.systemDir) SetText(Config.SystemDir, c.systemDir);
        EXPECT_EXIT(ReadDoorInfo(), ::testing::ExitedWithCode(c.code), c.report);
        // The exit happened in the child process, so here only the settings made by this loop have
        // to be undone.
        Config = tree.config;
    }
}

TEST_F(SessionFiles, ShortDoorInformationEndsTheRun) {
    tree.WriteFile(tree.system + "/TAVDOOR.1", std::string(1452, '\0'));
    EXPECT_EXIT(ReadDoorInfo(), ::testing::ExitedWithCode(100), "Runtime error 100");
}

TEST_F(SessionFiles, NodeStatusIsReplacedWholeFromTheRecords) {
    // An old, longer file: replaced by one record, its mode kept.
    tree.WriteFile(NodeFile(1), std::string(300, '\xAA'));
    struct stat before {};
    ASSERT_EQ(stat(NodeFile(1).c_str(), &before), 0);

    SetText(DoorInfo.UserName, "ANN LEE");
    SetText(DoorInfo.UserLocation, "PORTSMOUTH");
    // Each byte of these values is different, so swapped bytes or exchanged fields would show in
    // the checks below.
    DoorInfo.Field1114 = 0x11223344;
    DoorInfo.Field384 = 0x55667788;
    DoorInfo.WhoFlag = 1;
    DoorInfo.SecondsLeft = 1234;
    DoorInfo.ConfNumber = 7;
    DoorInfo.ConfNumberHigh = 0xBEEF;
    DoorInfo.NodeOff = 1;
    Config.ComBaud = 38400;
    // The activity has 25 letters, A to Y, and its field holds 20, so it must be cut after T with
    // a length byte of 20.
    WriteNodeStatus(17, Str255("ABCDEFGHIJKLMNOPQRSTUVWXY"));

    std::string bytes = tree.ReadFile(NodeFile(1));
    // The old 300 bytes must not leave a tail. This has to stop the test on failure, since the
    // copy and the offsets below rely on the size.
    ASSERT_EQ(bytes.size(), 106u);
    struct stat after {};
    ASSERT_EQ(stat(NodeFile(1).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);

    NodeStatusRecord rec;
    std::memcpy(static_cast<void*>(&rec), bytes.data(), sizeof rec);
    EXPECT_EQ(rec.UserName.str(), "ANN LEE");
    EXPECT_EQ(rec.UserLocation.str(), "PORTSMOUTH");
    EXPECT_EQ(std::uint32_t(rec.Field62), 0x11223344u);
    EXPECT_EQ(std::int32_t(rec.Baud), 38400);
    EXPECT_EQ(rec.WhoFlag, 1);
    EXPECT_EQ(rec.Status, 17);
    EXPECT_EQ(bytes[72], 20);
    EXPECT_EQ(rec.Activity.str(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::int32_t(rec.SecondsLeft), 1234);
    EXPECT_EQ(std::uint32_t(rec.Field97), 0x55667788u);
    // Both words are stored low byte first: 7 as 07 00 and BEEFh as EF BE. The length is given
    // because the text contains a zero byte.
    EXPECT_EQ(std::string(bytes, 101, 4), std::string("\x07\x00\xEF\xBE", 4));
    EXPECT_EQ(rec.NodeOff, 1);
    // The characters beyond each text's length are zero.
    EXPECT_EQ(bytes.substr(1 + 7, 23), std::string(23, '\0'));
    // The location's length byte is at 31, followed by the 10 letters of PORTSMOUTH, which leaves
    // 20 of its 30 characters unused.
    EXPECT_EQ(bytes.substr(31 + 1 + 10, 20), std::string(20, '\0'));
}

TEST_F(SessionFiles, NodeStatusWithEmptyActivityAndItsReading) {
    WriteNodeStatus(0, Str255());
    std::string bytes = tree.ReadFile(NodeFile(1));
    ASSERT_EQ(bytes.size(), 106u);
    // The length byte at 72 and all 20 characters after it.
    EXPECT_EQ(bytes.substr(72, 21), std::string(21, '\0'));

    NodeStatusRecord rec;
    // A filler that differs from the file's zeros, so a byte the read does not set is noticed.
    std::memset(static_cast<void*>(&rec), 0x5A, sizeof rec);
    EXPECT_EQ(ReadNodeStatus(Config, rec, 1), 0);
    EXPECT_EQ(std::memcmp(&rec, bytes.data(), sizeof rec), 0);

    // A missing file returns the open's error and leaves the buffer alone.
    std::memset(static_cast<void*>(&rec), 0x5A, sizeof rec);
    EXPECT_EQ(ReadNodeStatus(Config, rec, 2), DosFileNotFound);
    EXPECT_EQ(rec.Status, 0x5A);
}

TEST_F(SessionFiles, NodeStatusWriteErrorsAreIgnored) {
    SetText(Config.SystemDir, tree.root.path + "/NOSUCHDIR");
    // The test is that this call returns: a status that cannot be written does not end the run.
    WriteNodeStatus(17, Str255());
    EXPECT_FALSE(tree.Exists("NOSUCHDIR"));
}

TEST_F(SessionFiles, ShortNodeStatusEndsTheRun) {
    // One byte less than the 106 of a full record.
    tree.WriteFile(NodeFile(3), std::string(105, '\0'));
    NodeStatusRecord rec;
    EXPECT_EXIT(ReadNodeStatus(Config, rec, 3), ::testing::ExitedWithCode(100), "Runtime error 100");
}

TEST(NodeStatusText, TableOfTexts) {
    // 32 is the last code with a text; 33 and 255 are the two ends of the range without one.
    struct Case {
        int code;
        const char* text;
        bool has;
    } cases[] = {
        {0, "Node inactive", true}, {1, "Waiting for Call", true},     {3, "Receiving Call", true},
        {4, "Logging on", true},    {17, "Chatting with Sysop", true}, {22, "Sysop Viewing File", true},
        {31, "ZipScan", true},      {32, "Flagging Files", true},      {33, "", false},
        {255, "", false},
    };
    for (const Case& c : cases) {
        // EXPECT_STREQ tells a null pointer from an empty string, so a code without a text must
        // still give a string that can be printed.
        EXPECT_STREQ(NodeStatusText(static_cast<std::uint8_t>(c.code)), c.text) << c.code;
        EXPECT_EQ(NodeStatusHasText(static_cast<std::uint8_t>(c.code)), c.has) << c.code;
    }
}

TEST_F(SessionFiles, LogLinesAreAppendedWithTimeOrSeparator) {
    // The log is named after this number and not after ThisNode, which is 1 here: hence LOG2.TXT.
    DoorInfo.NodeNumber = 2;
    DoorInfo.LocalMode = 0;
    DosSetTestClock({1996, 3, 5, 14, 3, 7, 0}, 1.0);
    WriteLog(Str255("Sysop started linechat."));
    DosSetTestClock({1996, 3, 5, 9, 0, 0, 0}, 1.0);
    // An empty text writes the separator with date and time in place of a log line. The clock now
    // stands earlier than at the first line, which does not change the order in the file.
    WriteLog(Str255());
    // 29 dashes, 17 characters of date and time and 29 dashes again make the 75 columns checked
    // below.
    std::string dashes(29, '-');
    std::string separator = dashes + "03-05-96 09:00:00" + dashes;
    EXPECT_EQ(separator.size(), 75u);
    EXPECT_EQ(tree.ReadFile(tree.log + "/LOG2.TXT"), "14:03:07  Sysop started linechat.\r\n" + separator + "\r\n");
}

TEST_F(SessionFiles, NoLogInLocalModeAndSilentFailure) {
    DoorInfo.NodeNumber = 2;
    DoorInfo.LocalMode = 1;
    WriteLog(Str255("Sysop started linechat."));
    EXPECT_FALSE(tree.Exists(tree.log + "/LOG2.TXT"));

    // Logging has to be on again, or the missing folder would never be tried.
    DoorInfo.LocalMode = 0;
    SetText(Config.LogDir, tree.root.path + "/NOLOGDIR");
    WriteLog(Str255("Sysop ended linechat."));
    EXPECT_FALSE(tree.Exists("NOLOGDIR"));
}

TEST(MciList, EntriesInOrderAndReleased) {
    ResetKitState();
    MciAdd(Str255("one"));
    MciAdd(Str255("two"));
    MciAdd(Str255("three"));
    // Numbers start at 1, and those outside the list give null. This check stops the test before
    // the third entry is dereferenced.
    ASSERT_NE(MciGet(3), nullptr);
    EXPECT_EQ(MciGet(1)->text.str(), "one");
    EXPECT_EQ(MciGet(3)->text.str(), "three");
    EXPECT_EQ(MciGet(0), nullptr);
    EXPECT_EQ(MciGet(4), nullptr);
    MciRelease();
    EXPECT_EQ(MciGet(1), nullptr);
}

TEST(KitBlocks, AllocationAndRelease) {
    ResetKitState();
    AllocateKitBlocks();
    ASSERT_NE(KitBlocks, nullptr);
    // Session is a second pointer to the block in this slot, not a copy, so the release has to
    // clear both names.
    EXPECT_EQ(KitBlocks->slot[SlotSession], Session);
    EXPECT_EQ(KitBlocks->slot[0], nullptr);
    EXPECT_EQ(KitBlocks->slot[6], nullptr);
    EXPECT_NE(KitBlocks->slot[SlotMciList], nullptr);
    for (int b = 0; b < StringBlockCount; ++b) EXPECT_NE(KitBlocks->slot[SlotStrings1 + b], nullptr);
    // Together the four blocks hold the 200 records of 256 bytes, 51200 bytes, with no record
    // divided between two blocks.
    EXPECT_EQ(StringBlockSize(0) + StringBlockSize(1) + StringBlockSize(2) + StringBlockSize(3), 200u * 256u);
    EXPECT_EQ(StringBlockSize(1), 12544u);
    ReleaseKitBlocks();
    EXPECT_EQ(KitBlocks, nullptr);
    EXPECT_EQ(Session, nullptr);
}

// The start-up in this process: the text area below the status line and
// the cursor put back where it was on the screen.
TEST(StartKit, TextAreaAndCursor) {
    // The text area starts at screen row 3, so screen row 7 becomes row 5 and row 25 becomes 23,
    // while the column stays. A cursor above the area has no place in it and goes to 1,1, losing
    // its column as well. The area is the same with the status line off.
    struct Case {
        bool statusLine;
        int column, row;
        int wantColumn, wantRow;  // in the text area
    } cases[] = {
        {true, 10, 7, 10, 5},
        {false, 10, 7, 10, 5},
        {true, 10, 2, 1, 1},  // rows 1 and 2: the cursor stays at the area's start
        {true, 80, 25, 80, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " status " << c.statusLine);
        BbsTree tree(1);
        tree.info.StatusLineOn = c.statusLine;
        // The setting above must be made before this, as StartKit takes it from the written files.
        tree.WriteAll(1);
        setenv("TAVERN", tree.home.c_str(), 1);
        MachineStartHeadless();
        ResetKitState();
        UartReset();
        // The position is set on the full screen, after the machine has started and before
        // StartKit makes the window.
        CrtGotoXY(c.column, c.row);
        char prog[] = "olm", node[] = "1";
        char* argv[] = {prog, node, nullptr};
        StartKit(2, argv);
        EXPECT_EQ(CrtWindowTop(), 3);
        EXPECT_EQ(CrtWindowBottom(), 25);
        EXPECT_EQ(CrtWhereX(), c.wantColumn);
        EXPECT_EQ(CrtWhereY(), c.wantRow);
        ASSERT_NE(Session, nullptr);
        EXPECT_EQ(Session->ScreenLines, 25);
        EXPECT_EQ(Session->LastMinute, NoMinute);
        EXPECT_TRUE(Session->CarrierWatch);
        EXPECT_TRUE(Session->EnforceTimeLimit);
        // Closing releases the blocks and clears the pointers, so the next case starts without a
        // session.
        CloseKit();
        EXPECT_EQ(Session, nullptr);
        EXPECT_EQ(KitBlocks, nullptr);
    }
}

}  // namespace
