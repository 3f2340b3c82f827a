// The door end to end: the real binary, a caller on a socket, the files it
// writes. Display files here print the entries they receive, so the texts
// the door hands over are visible in the caller's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

// What one finished run leaves for the checks: the exit code, the bytes the caller received and
// the door's error output, which the tests print when a check fails.
struct DoorRun {
    int exitCode;
    std::string caller;
    std::string err;
};

// Gtest builds a new fixture, and with it a new tree, for each test. Cases looped inside one test
// share the tree, so they must remove page files that an earlier case left.
class DoorTest : public ::testing::Test {
protected:
    BbsTree bbs{1};

    void SetUp() override {
        // A node with ComBaud 0 has no port to its caller, so this is set before WriteAll puts the
        // configuration on disk.
        bbs.config.ComBaud = 38400;
        SetText(bbs.info.Emulation, "ASC");
        bbs.WriteAll(1);
        bbs.AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
        bbs.AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
        // Node 3 is present but has no name. The refusal test relies on that, and the typing test
        // gives it a name first.
        bbs.AddCaller(3, "", "", 1, "");
        Door("OLMTOP.PCB", "TOP\r\n");
        Door("OLMWTOP.PCB", "WTOP\r\n");
        // The brackets and bars make empty entries visible and let a check match a whole set of
        // fields, as in "MID[  7|||Node inactive ]".
        Door("OLMWMID.PCB", "MID[@MCI1@|@MCI2@|@MCI3@|@MCI4@]\r\n");
        Door("OLMWBOT.PCB", "WBOT\r\n");
        Door("OLMMID.PCB", "ASK[@MCI1@|@MCI2@|@MCI3@|@MCI4@]");
        Door("OLMEDIT.PCB", "EDIT[@MCI1@|@MCI2@|@MCI3@]\r\n");
        Door("OLMSEND.PCB", "SENT\r\n");
        Door("OLMABORT.PCB", "ABORTED\r\n");
        Door("OLMNOT.PCB", "NOT[@MCI1@]\r\n");
    }

    void Door(const std::string& name, const std::string& content) { bbs.WriteFile(bbs.door + "/" + name, content); }

    // Sends the whole session's keys at once, without waiting for prompts, then waits for the door
    // to end before the caller's bytes and the error output are read.
    DoorRun Run(const std::string& keys) {
        Process p(OlmSetup(bbs.home, bbs.door));
        p.Send(keys);
        int code = p.Wait(20);
        return {code, p.caller, p.err};
    }

    std::string Page(int node) { return bbs.ReadFile(bbs.system + "/SXPAGE." + std::to_string(node)); }
};

// In the keys, "2\r" answers the node question and \x18 sends. With no header or footer file, each
// leaves one empty line, so "hello" alone is stored as "\r\nhello\r\n\r\n".
TEST_F(DoorTest, TypedMessagesLandAsTheseLines) {
    struct Case {
        const char* what;
        std::string keys;
        std::string page;
    };
    const std::vector<Case> cases = {
        {"two lines", "2\rhello\rworld\x18", "\r\nhello\r\nworld\r\n\r\n"},
        {"send at once", "2\r\x18", "\r\n\r\n\r\n"},
        {"empty line between", "2\ra\r\rc\x18", "\r\na\r\n\r\nc\r\n\r\n"},
        {"80 characters wrap", "2\r" + std::string(80, 'x') + "\x18", "\r\n" + std::string(79, 'x') + "\r\nx\r\n\r\n"},
        {"back to line 1 after line 8", "2\rabc" + std::string(8, '\r') + "x\x18", "\r\nxbc\r\n\r\n"},
        {"backspace in column 1 of line 2", "2\rab\r\x08\x08X\x18", "\r\naX\r\n\r\n"},
        {"backspace inside a line", "2\rabcd" + std::string(8, '\r') + "x\x08\x18", "\r\nbcd\r\n\r\n"},
        {"answer 03 is node 3", "03\rhi\x18", ""},
        {"typed macros are stored as typed", "2\r@X1F@CLS@ @HANGUP@\x18", "\r\n@X1F@CLS@ @HANGUP@\r\n\r\n"},
        // The backspace reprints the rest of the line, here "@HANGUP@ ":
        // shown as text, it neither hangs up nor loses the message.
        {"macro in the reprint after backspace", "2\ra@HANGUP@" + std::string(8, '\r') + "x\x08\x18",
         "\r\n@HANGUP@\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The door appends to an existing page, so text left by the previous case would spoil the
        // exact comparison.
        std::remove((bbs.system + "/SXPAGE.2").c_str());
        std::remove((bbs.system + "/SXPAGE.3").c_str());
        // SetUp left node 3 without a name, and such a node is refused; the "03" case needs it to
        // accept a message.
        bbs.AddCaller(3, "CAPTAIN", "DOCKS", 6, "");
        DoorRun r = Run(c.keys);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (c.page.empty()) {
            EXPECT_EQ(Page(3), "\r\nhi\r\n\r\n");
            EXPECT_NE(r.caller.find("EDIT[CAPTAIN|3|DOCKS]"), std::string::npos) << r.caller;
        } else {
            EXPECT_EQ(Page(2), c.page);
            EXPECT_NE(r.caller.find("EDIT[RITA HAYES|2|LEEDS]"), std::string::npos) << r.caller;
        }
        EXPECT_NE(r.caller.find("SENT"), std::string::npos);
    }
}

// A word counts as node 0, and 256 is reported whole, not wrapped to a byte. Node 3 is refused for
// having no name, and an empty answer leaves without a refusal.
TEST_F(DoorTest, RefusedDestinationsShowTheRefusal) {
    struct Case {
        const char* answer;
        const char* shown;  // "" for no refusal screen
    };
    const std::vector<Case> cases = {
        {"abc", "NOT[0]"}, {"0", "NOT[0]"}, {"256", "NOT[256]"}, {"9", "NOT[9]"}, {"3", "NOT[3]"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The message is sent even though the answer should be refused, so a door that wrongly
        // accepted it would show the EDIT screen and be caught.
        DoorRun r = Run(std::string(c.answer) + "\rhello\x18");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (*c.shown) EXPECT_NE(r.caller.find(c.shown), std::string::npos) << r.caller;
        else EXPECT_EQ(r.caller.find("NOT["), std::string::npos) << r.caller;
        EXPECT_EQ(r.caller.find("EDIT["), std::string::npos);
        EXPECT_FALSE(bbs.Exists(bbs.system + "/SXPAGE.3"));
    }
}

// Ctrl-A drops the text already typed, and the door still ends with exit code 0.
TEST_F(DoorTest, AbortWritesNothing) {
    DoorRun r = Run("2\rhi\x01");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.caller.find("ABORTED"), std::string::npos);
    EXPECT_FALSE(bbs.Exists(bbs.system + "/SXPAGE.2"));
}

// Markers are replaced in the header in either letter case, but the footer is stored as it is. The
// new message follows the one already waiting.
TEST_F(DoorTest, HeaderMarkersAndFooterFrameTheMessage) {
    Door("OLMHDR.PCB", "From @olmuser@ to node @OLMNODE@!\r\n@OLMUSER@@OLMNODE@\r\n");
    Door("OLMFTR.PCB", "-- @OLMUSER@ stays --\r\n");
    bbs.WriteFile(bbs.system + "/SXPAGE.2", "earlier message\r\n");
    DoorRun r = Run("2\rhello\x18");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Page(2), "earlier message\r\nFrom ANN LEE to node 2!\r\nANN LEE2\r\nhello\r\n-- @OLMUSER@ stays --\r\n");
}

// The header line has 18 characters. The 20-letter name moves the node marker to offset 20, past
// that length, so it stays; after the seven letters of "ANN LEE" it is still replaced.
TEST_F(DoorTest, NodeMarkerPushedPastTheLineLengthStays) {
    SetText(bbs.info.UserName, "ABCDEFGHIJKLMNOPQRST");
    bbs.WriteDoorInfo(1);
    Door("OLMHDR.PCB", "@OLMUSER@@OLMNODE@\r\n");
    DoorRun r = Run("2\r\x18");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Page(2), "ABCDEFGHIJKLMNOPQRST@OLMNODE@\r\n\r\n\r\n");
}

TEST_F(DoorTest, NodeListShowsPresentNodesWithTheirTexts) {
    // SetUp has already written the configuration, so the new node count reaches the door only
    // through a second write.
    bbs.config.NodeCount = 7;
    bbs.WriteConfig(1);
    NodeStatusRecord off;
    ZeroRecord(off);
    SetText(off.UserName, "OLD TOM");
    off.Status = 6;
    off.NodeOff = 1;
    bbs.WriteNodeStatus(4, off);
    bbs.WriteFile(bbs.system + "/BBS5.DAT", "");  // presence without a status file
    NodeStatusRecord seven;
    ZeroRecord(seven);
    seven.Status = 0;
    bbs.WriteNodeStatus(7, seven);
    // Node 3 has no name and shows "Telnet" from this list, while nodes 1, 2 and 4 keep their own
    // names.
    Door("WHO.LST", "Desk\r\nFront room\r\nQuay\r\nHarbour\r\nTelnet\r\n");
    DoorRun r = Run("\r");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string& c = r.caller;
    EXPECT_NE(c.find("MID[  1|ANN LEE|PORTSMOUTH|Normal BBS Use Online]"), std::string::npos) << c;
    EXPECT_NE(c.find("MID[  2|RITA HAYES|LEEDS|Reading Messages Main Board]"), std::string::npos);
    EXPECT_NE(c.find("MID[  3|Telnet||Waiting for Call ]"), std::string::npos);
    EXPECT_NE(c.find("MID[  4|OLD TOM||Node Inactive ]"), std::string::npos);
    EXPECT_EQ(c.find("MID[  5|"), std::string::npos);
    EXPECT_NE(c.find("MID[  7|||Node inactive ]"), std::string::npos);
    // The question screen receives the entries of the last node listed, here 7, with the number
    // unpadded.
    EXPECT_NE(c.find("ASK[7|||Node inactive ]"), std::string::npos);
    // "TOP" is also found inside "WTOP", one place later, so this fails too if the first screen is
    // missing.
    EXPECT_LT(c.find("TOP"), c.find("WTOP"));
    EXPECT_LT(c.find("MID[  7"), c.find("WBOT"));
}

TEST_F(DoorTest, ConcurrentDeliveriesStayIntact) {
    constexpr int Doors = 50;
    // One record serves all the senders: it is changed and written out for nodes 10 to 59 in turn.
    for (int n = 10; n < 10 + Doors; ++n) {
        bbs.info.NodeNumber = static_cast<std::uint8_t>(n);
        SetText(bbs.info.UserName, "SENDER " + std::to_string(n));
        bbs.WriteAll(n);
    }
    // The doors are all started before any gets its keys, and none is waited for until all have
    // them, so that their deliveries can overlap.
    std::vector<std::unique_ptr<Process>> doors;
    for (int n = 10; n < 10 + Doors; ++n) {
        doors.push_back(std::make_unique<Process>(OlmSetup(bbs.home, bbs.door, {std::to_string(n)})));
    }
    for (std::size_t i = 0; i < doors.size(); ++i)
        doors[i]->Send("2\rline one of " + std::to_string(i) + "\rline two of " + std::to_string(i) + "\x18");
    for (auto& d : doors) EXPECT_EQ(d->Wait(30), 0) << d->err;
    std::string page = Page(2);
    for (std::size_t i = 0; i < doors.size(); ++i) {
        std::string block =
            "\r\nline one of " + std::to_string(i) + "\r\nline two of " + std::to_string(i) + "\r\n\r\n";
        // The line end after the number keeps sender 1 from matching the text of sender 10.
        EXPECT_NE(page.find(block), std::string::npos) << i;
    }
    // Finding every block does not rule out stray or doubled bytes; the exact total does.
    EXPECT_EQ(page.size(), [&] {
        std::size_t total = 0;
        for (std::size_t i = 0; i < doors.size(); ++i)
            total +=
                ("\r\nline one of " + std::to_string(i) + "\r\nline two of " + std::to_string(i) + "\r\n\r\n").size();
        return total;
    }());
}

// The caller's XON and XOFF work the same through either driver: Ctrl-S
// and Ctrl-Q typed around the answer are flow control, not keys, so
// "^S2^Q" at the node question is node 2.
TEST_F(DoorTest, FlowControlBytesAreNotKeysWithEitherDriver) {
    for (int driver : {1, 2}) {
        SCOPED_TRACE(driver == 1 ? "FOSSIL" : "UART");
        bbs.config.ComDriver = static_cast<std::uint8_t>(driver);
        bbs.WriteConfig(1);
        std::remove((bbs.system + "/SXPAGE.2").c_str());
        // The literal is split after \x13 because a hex escape takes every hex digit that follows,
        // and would swallow the 2.
        DoorRun r =
            Run("\x13"
                "2\x11\rhello\x18");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.caller.find("NOT["), std::string::npos) << r.caller;
        EXPECT_EQ(Page(2), "\r\nhello\r\n\r\n");
    }
}

// XOFF from the caller holds the output of a long display file (what was
// on its way already still arrives, a small part of the file) until XON;
// then the whole file arrives in order, nothing lost.
TEST_F(DoorTest, CallersXoffHoldsOutputUntilXonWithEitherDriver) {
    // Each line is 58 bytes, so the file has 406000 and the limit during the hold is 101500. The
    // line numbers make a lost or swapped line show.
    std::string top;
    for (int i = 0; i < 7000; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "line %05d of the long screen the caller holds with XOFF\r\n", i);
        top += line;
    }
    Door("OLMTOP.PCB", top);
    // Line ends are removed from both sides, so the comparison rests on the text and its order.
    auto plain = [](std::string t) {
        std::erase(t, '\r');
        std::erase(t, '\n');
        return t;
    };
    for (int driver : {1, 2}) {
        SCOPED_TRACE(driver == 1 ? "FOSSIL" : "UART");
        bbs.config.ComDriver = static_cast<std::uint8_t>(driver);
        bbs.WriteConfig(1);
        Process p(OlmSetup(bbs.home, bbs.door));
        p.Send("\x13");
        // The question comes after the long screen, so seeing it here would mean that the hold had
        // failed. The wait also gives bytes already on their way time to arrive.
        EXPECT_FALSE(p.WaitFor("ASK[", 1.0));
        EXPECT_LT(p.caller.size(), top.size() / 4) << "output went on during the hold";
        p.Send("\x11");
        EXPECT_TRUE(p.WaitFor("ASK[", 20));
        EXPECT_NE(plain(p.caller).find(plain(top)), std::string::npos) << "bytes lost or out of order";
        // An empty answer leaves the door without a message.
        p.Send("\r");
        EXPECT_EQ(p.Wait(20), 0) << p.err;
    }
}

}  // namespace
