// Conference data: CONFCFG.<node> in TextDir, the group's .NFO list and a
// conference's CONFDATA.<node>, and the macros that show them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/output/expand.h"
#include "kit/session/conference.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/bbs.h"

namespace {

namespace fs = std::filesystem;

// "CONFERENCE" in columns 1..10, the number right-aligned in 14..16, the
// name in 20..39, the directory as the fourth word.
std::string ConfLine(const std::string& keyword, const std::string& number, const std::string& name,
                     const std::string& dir) {
    // The fields stand at fixed columns, so each resize pads the line to just before the next
    // field, or cuts what is too long.
    std::string line = keyword;
    line.resize(13, ' ');
    // "3" gets two spaces and lands in column 16. The minimum keeps the subtraction from wrapping
    // when the number has more than three characters.
    line += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number;
    line.resize(19, ' ');
    line += name;
    line.resize(39, ' ');
    // The space fills column 40 and separates the directory from a name that uses its full width.
    return line + " " + dir;
}

class Conferences : public ::testing::Test {
protected:
    BbsTree tree{1};
    std::string conf3, conf5;

    void SetUp() override {
        ResetKitState();
        MachineStartHeadless();
        AllocateKitBlocks();
        // The settings are copied straight into the kit's globals, without starting the kit, so a
        // test changes DoorInfo and Config rather than the tree's copies.
        Config = tree.config;
        DoorInfo = tree.info;
        ThisNode = 1;
        conf3 = tree.root.path + "/CONF3";
        conf5 = tree.root.path + "/CONF5";
        fs::create_directories(conf3);
        fs::create_directories(conf5);
        // Each line tries one rule: a keyword in mixed case, a number with a leading zero, a
        // second entry for 3, and an entry behind an empty line.
        WriteConfCfg(1, "; conferences of node 1\r\n" + ConfLine("CONFERENCE", "3", "Main_Board", conf3) + "\r\n" +
                            ConfLine("Conference", "4", "Mixed", conf5) + "\r\n" +
                            ConfLine("CONFERENCE", "03", "Zero_Three", conf5) + "\r\n" +
                            ConfLine("CONFERENCE", "3", "Second", conf5) + "\r\n" + "\r\n" +
                            ConfLine("CONFERENCE", "5", "After_The_End", conf5) + "\r\n");
    }
    void TearDown() override { ResetKitState(); }

    void WriteConfCfg(int node, const std::string& content) {
        tree.WriteFile(tree.text + "/CONFCFG." + std::to_string(node), content);
    }
};

TEST_F(Conferences, NamesAndDirectories) {
    struct Case {
        int conf;
        std::string name, dir;
    } cases[] = {
        {3, "Main Board", conf3},  // the first matching line wins
        {4, "", conf5},            // keyword in mixed case: no name, directory by word 2
        {5, "", ""},               // behind the empty line that ends the file
        {9, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        EXPECT_EQ(ConfName(static_cast<std::uint8_t>(c.conf)).str(), c.name);
        EXPECT_EQ(ConfDir(static_cast<std::uint8_t>(c.conf)).str(), c.dir);
    }
}

// "03" is the number 3 for the name, but not the text "3" for the directory.
TEST_F(Conferences, NumberAgainstText) {
    // The name is taken from the first line, whose number equals 3. The directory search passes
    // over it and takes the second.
    WriteConfCfg(1, ConfLine("CONFERENCE", "03", "Zero_Three", conf5) + "\r\n" +
                        ConfLine("CONFERENCE", "3", "Three", conf3) + "\r\n");
    EXPECT_EQ(ConfName(3).str(), "Zero Three");
    EXPECT_EQ(ConfDir(3).str(), conf3);
}

// The name is read with the door information's node number, the directory
// with the command line's.
TEST_F(Conferences, NodeNumbersOfTheTwoReaders) {
    WriteConfCfg(2, ConfLine("CONFERENCE", "3", "Node_Two", conf5) + "\r\n");
    // Just this number changes; ThisNode stays 1, so the directory still comes from CONFCFG.1.
    DoorInfo.NodeNumber = 2;
    EXPECT_EQ(ConfName(3).str(), "Node Two");
    EXPECT_EQ(ConfDir(3).str(), conf3);
}

TEST_F(Conferences, MissingConferenceConfigurationFile) {
    fs::remove(tree.text + "/CONFCFG.1");
    EXPECT_EQ(ConfDir(3).str(), "");
    // Ends the process with code 2, where ConfDir above just returns nothing. EXPECT_EXIT runs the
    // call in a child process, so the test itself goes on.
    EXPECT_EXIT(ConfName(3), ::testing::ExitedWithCode(2), "Runtime error 2");
}

TEST_F(Conferences, LastDirectoryNumber) {
    // The keyword counts in lower case as well, and the 9 behind the semicolon must not come out
    // as the highest number.
    tree.WriteFile(conf3 + "/CONFDATA.1",
                   "; file areas\r\nCONF_FILEPATH 2 /a\r\nCONF_NAME x\r\n"
                   "conf_filepath 7 /b\r\n\r\nCONF_FILEPATH 4 /c\r\n;CONF_FILEPATH 9\r\n");
    EXPECT_EQ(LastDirNumber(3), 7);
    // 300 - 256 = 44, which is less than 50, so the second line gives the highest number.
    tree.WriteFile(conf3 + "/CONFDATA.1", "CONF_FILEPATH 300 /big\r\nCONF_FILEPATH 50 /c\r\n");
    EXPECT_EQ(LastDirNumber(3), 50) << "300 is kept as its low byte, 44";
}

TEST_F(Conferences, LastDirectoryStopsTheRunWithoutItsFile) {
    EXPECT_EXIT(LastDirNumber(3), ::testing::ExitedWithCode(2), "Runtime error 2");
    // Conference 9 isn't configured and has no directory to look in; it ends the same way as 3,
    // whose directory exists but lacks the file.
    EXPECT_EXIT(LastDirNumber(9), ::testing::ExitedWithCode(2), "Runtime error 2");
}

TEST_F(Conferences, PositionInTheGroupList) {
    // Just the upper-case CONFERENCE lines before the empty line are counted: 5 is first and 9
    // second, as the lower-case line between them takes no place. 7 comes too late and gives -1,
    // and conference 0 gives 0.
    tree.WriteFile(tree.text + "/VIP.NFO",
                   "VIP conferences\r\nCONFERENCE 5\r\nconference 0\r\nCONFERENCE 9\r\n"
                   "\r\nCONFERENCE 7\r\n");
    struct Case {
        int conf, index;
    } cases[] = {{9, 2}, {5, 1}, {7, -1}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(GroupConfIndex(static_cast<std::uint8_t>(c.conf)), c.index) << c.conf;

    // The search goes on after a match, so 9 gets its last place, 3, unlike the name lookup, where
    // the first line wins.
    tree.WriteFile(tree.text + "/VIP.NFO", "CONFERENCE 9\r\nCONFERENCE 4\r\nCONFERENCE 9\r\n");
    EXPECT_EQ(GroupConfIndex(9), 3) << "a later line wins";
}

TEST_F(Conferences, MissingGroupListStopsTheRun) {
    // Even conference 0, which has the fixed answer 0 above, needs the list to be there.
    EXPECT_EXIT(GroupConfIndex(0), ::testing::ExitedWithCode(2), "Runtime error 2");
}

TEST_F(Conferences, Macros) {
    tree.WriteFile(conf3 + "/CONFDATA.1", "CONF_FILEPATH 6 /a\r\n");
    tree.WriteFile(tree.text + "/VIP.NFO", "CONFERENCE 1\r\nCONFERENCE 3\r\n");
    // The lookups work with the low byte, 259 - 256 = 3, while the number macro still shows all of
    // 259.
    DoorInfo.ConfNumber = 259;  // looked up as conference 3
    DoorInfo.Emulation.Set("ANS");
    EXPECT_EQ(ExpandMacros(Str255("@CONFNAME@|@LASTDIR@|@CONFNUM@"), Pass::Screen).p[0].str(), "Main Board|6|259");
    // With this set the number macro shows the place in the group's list instead: conference 3 is
    // on its second line.
    Config.GroupConfNumbers = 1;
    EXPECT_EQ(ExpandMacros(Str255("@CONFNUM@"), Pass::Screen).p[0].str(), "2");
}

}  // namespace
