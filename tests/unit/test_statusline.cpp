// The status line: the exact text of row 1 and of every row-2 page, how
// the rows are drawn (attributes, alert, chat request, cursor and text area
// left as they were), and the video services around it.
#include <gtest/gtest.h>

#include <string>

#include "kit/console/statusline.h"
#include "kit/console/statusline_internal.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/screens.h"

namespace {

// The same height goes into the screen model, Session->ScreenLines and the windows the tests open,
// so the window bottom can be compared with one number.
constexpr int Rows = 25;

// Works both ways: a short text is filled with blanks up to n, and a longer one silently loses its
// tail.
std::string Pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// Reads the same figure the status rows print, which SetUp holds at 640, so this is "640k" and six
// blanks.
std::string Memory() { return Pad(std::to_string(CrtMemAvailKb()) + "k", 10); }

std::string ScreenRow(int y) { return LocalRowCells(y); }

// Each test starts from the values set here and changes only the fields it checks. The row
// builders StatusRow1 and StatusRow2 are compared as text first; the drawing tests then use them
// as the expected screen contents.
class StatusLine : public ::testing::Test {
protected:
    void SetUp() override {
        MachineStartHeadless();
        CrtSetMemAvailKb(640);  // the status line's figure stays put
        ResetKitState();
        CrtResetModel(Rows);
        // A fresh record per test, so fields that a test does not set, such as the next event, do
        // not carry over from the one before.
        Session = NewZeroRecord<SessionRecord>();
        Session->ScreenLines = Rows;
        Session->StatusPage = 1;
        Config.Lines25 = 1;
        Config.StatusForeground = 15;
        Config.StatusBackground = 1;
        Config.AlertForeground = 14;
        DoorInfo.UserName = "ANN LEE";
        DoorInfo.UserLocation = "PORTSMOUTH";
        DoorInfo.Emulation = "ANS";
        DoorInfo.SecondsLeft = 3600;
        DoorInfo.PageLength = 24;
        DoorInfo.StatusLineOn = 1;
    }
    void TearDown() override {
        ResetKitState();
        CrtSetMemAvailKb(-1);
    }

    // Background times 16 plus foreground, from the Config colours in SetUp: 1 * 16 + 15 = 0x1F.
    // Change both places together.
    static constexpr std::uint8_t StatusAttr = 0x1F;
    // 1 * 16 + 14 = 0x1E, and the blink bit 0x80 on top gives 0x9E.
    static constexpr std::uint8_t AlertAttr = 0x9E;  // yellow on blue, blinking
};

// A flag letter is a capital when its switch is on. F has two switches, and the third case sets
// only ForceFlagF to show that either one is enough.
TEST_F(StatusLine, RowOne) {
    struct Case {
        const char* name;
        std::int32_t seconds;
        bool ansi, s, c, q, f, forceF;
        std::string flags;
    } cases[] = {
        {"ANN LEE", 3600, true, false, false, false, false, false, "[Ascqf-] "},
        {"ANN LEE", 3599, false, true, true, true, true, false, "[aSCQF-] "},
        {"ANN LEE", -30, true, false, false, false, false, true, "[AscqF-] "},
        {"A NAME THAT IS LONGER THAN THIRTY CHARACTERS", 60, true, false, false, false, false, false, "[Ascqf-] "},
    };
    // Paired with the cases by index, so keep the order. Seconds become whole minutes rounded
    // down, 3599 giving 59, and a caller who is over time (-30) shows 0 and no minus sign.
    const char* minutes[] = {"60", "59", "0", "1"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        DoorInfo.UserName = c.name;
        DoorInfo.SecondsLeft = c.seconds;
        DoorInfo.Emulation = c.ansi ? "ANS" : "ASC";
        DoorInfo.SysopFlagS = c.s;
        DoorInfo.SysopFlagC = c.c;
        DoorInfo.CaptureOn = c.q;
        DoorInfo.SysopFlagF = c.f;
        DoorInfo.ForceFlagF = c.forceF;
        // The widths add up to the full row: 6 + 30 for the name, 10 + 10 for the time, 15 + 9 for
        // the flags, 80 in all. The name is cut at 30 so that a long one cannot push the time and
        // flags to the right.
        std::string expected = " User:" + Pad(std::string(c.name).substr(0, 30), 30) +
                               "     Time:" + Spaces(10 - std::string(minutes[i]).size()) + minutes[i] +
                               "        Flags: " + c.flags;
        EXPECT_EQ(StatusRow1().str(), expected) << "case " << i;
        EXPECT_EQ(expected.size(), 80u);
    }
    // Only exactly "ANS" is ANSI for the flag letter.
    DoorInfo.Emulation = "ans";
    // The flags field starts at offset 71 with its bracket, so offset 72 is the ANSI letter.
    EXPECT_EQ(StatusRow1().str().substr(72, 1), "a");
}

TEST_F(StatusLine, RowTwoPages) {
    // The fraction is there to show rounding: page 2 must print 1234568, not 1234567.
    DoorInfo.UploadBytes = 1234567.6;
    DoorInfo.UploadFiles = 12;
    DoorInfo.AccessGroup = "VIP";
    DoorInfo.SecurityLevel = 5;
    // Passwords appear as one star per character. Pages 11 and 12 carry the same label, so the
    // lengths of SYS (three) and SECOND (six) are what tells them apart.
    DoorInfo.Password = "SECRET";
    Config.SysopPassword = "SYS";
    Config.SecondPassword = "SECOND";
    Config.NewUserPassword = "NEWBIE";
    Config.VipPassword = "V";
    Session->NextEventTime = "23:00";
    Session->NextEventType = 7;
    Session->NextEventArg = "MAIL";

    std::string location = " Location:" + Pad("PORTSMOUTH", 30);
    // The row for page numbers without a layout of their own: the location, then the memory figure
    // with no label. 40 + 23 + 10 + 7 makes 80.
    std::string any = location + Spaces(23) + Memory() + Spaces(7);
    struct Case {
        int page;
        std::string row;
    } cases[] = {
        {1, location + " Heap memory: " + Memory() + Spaces(16)},
        {2, location + " UL:" + Pad("1234568(12)", 16) + " DL:" + Pad("0(0)", 16)},
        {3, location + " Next event:" + Pad("23:00 Offline Door MAIL ", 28)},
        {4, location + " ConfAxx: [VIP] Securitylevel: [  5]    "},
        {9, " Hidden: No  Lines: 24" + Spaces(58)},
        {10, " Password:" + Pad("******", 30) + " Heap memory: " + Memory() + Spaces(16)},
        {11, " System password:" + Pad("***", 15) + Spaces(31) + Memory() + Spaces(7)},
        {12, " System password:" + Pad("******", 15) + Spaces(31) + Memory() + Spaces(7)},
        {14, " Newuser password:" + Pad("******", 15) + " VIP password:" + Pad("*", 15) + " " + Memory() + Spaces(7)},
        {16, Spaces(40) + " Heap memory: " + Memory() + Spaces(16)},
        {0, any},
        {5, any},
        {7, any},
        {8, any},
        {13, any},
        {15, any},
        {17, any},
        {22, any},
        {255, any},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusRow2(static_cast<std::uint8_t>(c.page)).str(), c.row) << "page " << c.page;
        // Checks the table itself, so a miscounted blank in an expected row is reported as a wrong
        // width.
        EXPECT_EQ(c.row.size(), 80u) << "page " << c.page;
    }
    DoorInfo.Hidden = 1;
    DoorInfo.PageLength = 100;
    // Both values sit in three-character fields, "No " against "Yes" and " 24" against "100", so
    // the columns after them stay put.
    EXPECT_EQ(StatusRow2(9).str().substr(0, 22), " Hidden: Yes Lines:100");
}

TEST_F(StatusLine, NextEventByType) {
    Session->NextEventTime = "06:30";
    Session->NextEventArg = "X";
    struct Case {
        int type;
        std::string text;
    } cases[] = {
        {0, "06:30 No Event "},
        {1, "06:30 BBS Reset "},
        {2, "06:30 Exit BBS "},
        {3, "06:30 Online Door X "},
        {4, "06:30 Cd Start Track:X "},
        {5, "06:30 Cd Stop"},
        {6, "06:30 Type X "},
        {7, "06:30 Offline Door X "},
        {8, "06:30 Beep X "},
        {9, "06:30 Forced Logoff "},
        {10, ""},
        {15, ""},
        {0x13, "06:30 Online Door X "},  // only the low four bits name the type
    };
    for (const Case& c : cases) {
        Session->NextEventType = static_cast<std::uint8_t>(c.type);
        // The location takes 40 characters and " Next event:" 12, so the event text starts at
        // offset 52 and has the last 28. Types 10 and 15 leave all of it blank, even the time.
        EXPECT_EQ(StatusRow2(3).str().substr(52), Pad(c.text, 28)) << "type " << c.type;
    }
    // A long parameter is cut at the end of the row.
    Session->NextEventType = 3;
    // "06:30 Online Door " already uses 18 of the 28 places, so only ten are left for this name.
    Session->NextEventArg = "A_VERY_LONG_DOOR_NAME_INDEED";
    EXPECT_EQ(StatusRow2(3).str().size(), 80u);
}

TEST_F(StatusLine, DrawnRowsAndAttributes) {
    // Window, cursor and colour are all set to values that drawing the status line would not leave
    // by itself. Rows 1 and 2 lie outside this window, so the drawing has to reach them and still
    // put everything back.
    CrtWindow(1, 3, 80, Rows);
    CrtGotoXY(5, 7);
    CrtSetTextAttr(0x2A);
    Session->StatusPage = 4;
    DrawStatusLine();
    EXPECT_EQ(ScreenRow(1), StatusRow1().str());
    EXPECT_EQ(ScreenRow(2), StatusRow2(4).str());
    for (int x = 1; x <= 80; ++x) {
        EXPECT_EQ(CrtCellAttr(x, 1), StatusAttr) << x;
        EXPECT_EQ(CrtCellAttr(x, 2), StatusAttr) << x;
    }
    EXPECT_EQ(CrtWindowTop(), 3);
    EXPECT_EQ(CrtWindowBottom(), Rows);
    EXPECT_EQ(CrtWhereX(), 5);
    EXPECT_EQ(CrtWhereY(), 7);
    EXPECT_EQ(CrtTextAttr(), 0x2A);
    EXPECT_EQ(CrtCursorShape(), 0x0506);
    // With blinking off, the adapter would show the top bit of AlertAttr as a bright background
    // instead.
    EXPECT_TRUE(CrtBlinkEnabled());
}

TEST_F(StatusLine, IncomingCallAndChatRequestInTheAlertColour) {
    Session->StatusPage = 16;
    DoorInfo.ChatRequest = 1;
    DrawStatusLine();
    // The builder returns blanks here for page 16; the call text is laid over the first 16 columns
    // when drawing, and the rest of the row stays as built.
    EXPECT_EQ(ScreenRow(2).substr(0, 16), " INCOMMING CALL!");
    EXPECT_EQ(ScreenRow(2).substr(16), StatusRow2(16).str().substr(16));
    EXPECT_EQ(CrtCellAttr(1, 2), AlertAttr);
    EXPECT_EQ(CrtCellAttr(16, 2), AlertAttr);
    EXPECT_EQ(CrtCellAttr(17, 2), StatusAttr);
    EXPECT_EQ(ScreenRow(1).substr(6, 30), Pad("ANN LEE", 30));
    EXPECT_EQ(CrtCellAttr(6, 1), StatusAttr);
    // The name field is columns 7 to 36, after the six characters of " User:". Columns 6 and 37
    // are checked as well to show that the alert colour does not spill over.
    EXPECT_EQ(CrtCellAttr(7, 1), AlertAttr);
    EXPECT_EQ(CrtCellAttr(36, 1), AlertAttr);
    EXPECT_EQ(CrtCellAttr(37, 1), StatusAttr);

    DoorInfo.ChatRequest = 0;
    DrawStatusLine();
    EXPECT_EQ(CrtCellAttr(7, 1), StatusAttr);
}

TEST_F(StatusLine, HiddenStatusLineWritesNothing) {
    DoorInfo.StatusLineOn = 0;
    // The window includes rows 1 and 2 here, as the text area owns them while the status line is
    // off; drawing anyway would overwrite the caller's text.
    CrtWindow(1, 1, 80, Rows);
    CrtGotoXY(4, 4);
    DrawStatusLine();
    EXPECT_EQ(ScreenRow(1), Spaces(80));
    EXPECT_EQ(ScreenRow(2), Spaces(80));
    EXPECT_EQ(CrtWindowTop(), 1);
    EXPECT_EQ(CrtWhereX(), 4);
    EXPECT_EQ(CrtWhereY(), 4);
    EXPECT_EQ(CrtCursorShape(), 0x0506);
}

TEST_F(StatusLine, WriteAttrTextStopsAtColumn80) {
    CrtGotoXY(78, 5);
    WriteAttrText(0x4E, "abcde");
    EXPECT_EQ(CrtCellChar(77, 5), ' ');
    EXPECT_EQ(CrtCellChar(78, 5), 'a');
    EXPECT_EQ(CrtCellChar(79, 5), 'b');
    // The cursor stays at column 80 once it gets there, so c, d and e land on the same cell and
    // the last one remains. Nothing wraps to row 6.
    EXPECT_EQ(CrtCellChar(80, 5), 'e');
    EXPECT_EQ(CrtCellAttr(80, 5), 0x4E);
    EXPECT_EQ(CrtCellChar(1, 6), ' ');
    EXPECT_EQ(CrtWhereX(), 80);
    EXPECT_EQ(CrtWhereY(), 5);
}

TEST_F(StatusLine, VideoServices) {
    CursorHidden();
    EXPECT_EQ(CrtCursorShape(), 0x2607);
    CursorNormal();
    EXPECT_EQ(CrtCursorShape(), 0x0506);
    SetBorderColour(255);
    EXPECT_EQ(CrtBorderColour(), 255);
    SetBorderColour(0);
    EXPECT_EQ(CrtBorderColour(), 0);
    EnableBlink();
    EXPECT_TRUE(CrtBlinkEnabled());
}

TEST_F(StatusLine, BlankStatusRowsGivesTheWholeScreen) {
    DrawStatusLine();
    CrtSetTextAttr(0x3C);
    // Must be cleared before the call, because BlankStatusRows sets the top of the text area by
    // this flag: row 1 when off, row 3 when on. The cells become black on black whatever the
    // current colour, and that colour is kept.
    DoorInfo.StatusLineOn = 0;
    BlankStatusRows();
    for (int x = 1; x <= 80; ++x) {
        EXPECT_EQ(CrtCellChar(x, 1), ' ');
        EXPECT_EQ(CrtCellAttr(x, 1), 0x00) << x;
        EXPECT_EQ(CrtCellAttr(x, 2), 0x00) << x;
    }
    EXPECT_EQ(CrtWindowTop(), 1);
    EXPECT_EQ(CrtTextAttr(), 0x3C);

    // With the status line still marked as shown, the text area stays below it.
    DoorInfo.StatusLineOn = 1;
    BlankStatusRows();
    EXPECT_EQ(CrtWindowTop(), 3);
}

}  // namespace
