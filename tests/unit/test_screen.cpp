// Saving and restoring the local screen, and the 25/50-line switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/console/ansi.h"
#include "kit/console/screen.h"
#include "kit/console/statusline.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/screens.h"

namespace {

// Checks that a saved screen comes back with its cells and cursor, and that switching between 25
// and 50 lines keeps text and cursor where they fit. The tests label rows with their own numbers,
// change the screen and read the rows back. The save size goes by the Config line flags and not by
// the CRT mode, so a test that changes the mode itself sets the flags with it.
std::string ScreenRow(int y) { return LocalRowText(y); }

// Writes "R<n>" at the start of screen rows first..last.
void LabelRows(int first, int last) {
    // CrtGotoXY counts from the window's corner, so the window must cover the screen for y to be a
    // screen row. Callers set their own window afterwards.
    CrtWindow(1, 1, 80, CrtScreenRows());
    for (int y = first; y <= last; ++y) {
        CrtGotoXY(1, y);
        CrtWrite("R" + std::to_string(y));
    }
}

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        MachineStartHeadless();
        ResetKitState();
        CrtResetModel(25);
        Session = NewZeroRecord<SessionRecord>();
        Session->ScreenLines = 25;
        Session->StatusPage = 1;
        Config.Lines25 = 1;
        Config.StatusForeground = 15;
        Config.StatusBackground = 1;
        DoorInfo.UserName = "ANN LEE";
        DoorInfo.StatusLineOn = 1;
        ResetAnsiState();
    }
    void TearDown() override {
        // A test that stops between save and restore leaves a saved screen behind; after a normal
        // restore the pointer is null and this does nothing.
        delete SavedScreen;
        SavedScreen = nullptr;
        ResetKitState();
    }
};

TEST_F(Screen, SaveSizeFollowsTheFirstLineFlag) {
    // A cell takes two bytes, so 43 lines give 43 * 80 * 2 = 6880. With several flags set the
    // smallest line count wins: 25 with 50 gives 4000.
    struct Case {
        bool l25, l30, l34, l43, l50, l60;
        std::uint32_t bytes;
    } cases[] = {
        {true, false, false, false, false, false, 4000}, {false, true, false, false, false, false, 4800},
        {false, false, true, false, false, false, 5440}, {false, false, false, true, false, false, 6880},
        {false, false, false, false, true, false, 8000}, {false, false, false, false, false, true, 9600},
        {false, false, false, false, false, false, 0},   {true, false, false, false, true, false, 4000},
        {false, false, false, true, true, true, 6880},
    };
    for (const Case& c : cases) {
        Config.Lines25 = c.l25;
        Config.Lines30 = c.l30;
        Config.Lines34 = c.l34;
        Config.Lines43 = c.l43;
        Config.Lines50 = c.l50;
        Config.Lines60 = c.l60;
        EXPECT_EQ(ScreenSaveSize(), c.bytes);
    }
}

TEST_F(Screen, RestoreBringsBackCellsAndCursor) {
    LabelRows(1, 25);
    CrtWindow(1, 3, 80, 25);
    CrtGotoXY(12, 9);
    SaveScreen(SavedScreen);
    ASSERT_NE(SavedScreen, nullptr);

    // Clears the window only, rows 3 to 25; the prompt then lands on screen row 3.
    CrtClrScr();
    CrtGotoXY(1, 1);
    CrtWrite("prompt over everything");
    RestoreScreen(SavedScreen);
    EXPECT_EQ(SavedScreen, nullptr);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(ScreenRow(y), "R" + std::to_string(y));
    EXPECT_EQ(CrtWhereX(), 12);
    EXPECT_EQ(CrtWhereY(), 9);

    // Nothing saved: a restore does nothing.
    RestoreScreen(SavedScreen);
    EXPECT_EQ(ScreenRow(1), "R1");
}

TEST_F(Screen, RestoreIntoFewerRowsPutsBackOnlyWhatFits) {
    // The 25-line flag must go off, since it wins over 50 and would halve the save size to 4000
    // bytes.
    Config.Lines25 = 0;
    Config.Lines50 = 1;
    CrtTextMode(ModeCO80, 50);
    LabelRows(1, 50);
    SaveScreen(SavedScreen);

    Config.Lines25 = 1;
    Config.Lines50 = 0;
    CrtTextMode(ModeCO80, 25);
    std::uint8_t* video = VideoMemory(0xB800);
    // The 25-line screen ends at byte 4000 (25 * 160). Copied after the mode change, these bytes
    // can differ later only if RestoreScreen writes rows 26 to 50.
    std::vector<std::uint8_t> beyond(video + 4000, video + 8000);
    RestoreScreen(SavedScreen);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(ScreenRow(y), "R" + std::to_string(y));
    EXPECT_EQ(std::memcmp(video + 4000, beyond.data(), beyond.size()), 0);
}

TEST_F(Screen, SwitchTo50LinesAndBack) {
    DrawStatusLine();
    LabelRows(3, 25);
    CrtWindow(1, 3, 80, 25);
    CrtGotoXY(7, 20);

    ToggleScreenLines();
    EXPECT_EQ(Session->ScreenLines, 50);
    EXPECT_FALSE(Config.Lines25);
    EXPECT_TRUE(Config.Lines50);
    EXPECT_EQ(CrtScreenRows(), 50);
    EXPECT_EQ(CrtWindowTop(), 3);
    EXPECT_EQ(CrtWindowBottom(), 50);
    EXPECT_EQ(ScreenRow(1).substr(0, 13), " User:ANN LEE");
    for (int y = 3; y <= 25; ++y) EXPECT_EQ(ScreenRow(y), "R" + std::to_string(y));
    for (int y = 26; y <= 50; ++y) EXPECT_EQ(ScreenRow(y), "") << y;
    EXPECT_EQ(CrtWhereX(), 7);
    EXPECT_EQ(CrtWhereY(), 20);
    EXPECT_EQ(CrtCursorShape(), 0x0506);

    // Back to 25 lines: the top 25 rows stay; a cursor beyond the new text
    // area moves up 25 rows.
    LabelRows(26, 50);
    // LabelRows widened the window, so the text area is set again. Row 30 lies beyond the 23 rows
    // left after the switch, and 30 - 25 gives row 5.
    CrtWindow(1, 3, 80, 50);
    CrtGotoXY(3, 30);
    ToggleScreenLines();
    EXPECT_EQ(Session->ScreenLines, 25);
    EXPECT_TRUE(Config.Lines25);
    EXPECT_FALSE(Config.Lines50);
    EXPECT_EQ(CrtScreenRows(), 25);
    for (int y = 3; y <= 25; ++y) EXPECT_EQ(ScreenRow(y), "R" + std::to_string(y));
    EXPECT_EQ(CrtWhereX(), 3);
    EXPECT_EQ(CrtWhereY(), 5);
}

TEST_F(Screen, SwitchBackCursorRule) {
    // With the status line on, 25 lines leave 23 text rows, without it 25. A cursor row that fits
    // is kept; otherwise 25 is taken off, so 40 becomes 15 and 48 becomes 23.
    struct Case {
        bool statusOn;
        int y;
        int x2, y2;  // where the cursor ends after the switch to 25 lines
    } cases[] = {
        {true, 23, 9, 23}, {true, 24, 1, 1},  // 24 - 25 is outside: the cursor stays at the home the mode reset left
        {true, 40, 9, 15}, {false, 25, 9, 25}, {false, 26, 9, 1}, {false, 48, 9, 23},
    };
    for (const Case& c : cases) {
        CrtResetModel(25);
        DoorInfo.StatusLineOn = c.statusOn;
        Config.Lines25 = 0;
        Config.Lines50 = 1;
        Session->ScreenLines = 50;
        CrtTextMode(ModeCO80, 50);
        CrtWindow(1, c.statusOn ? 3 : 1, 80, 50);
        CrtGotoXY(9, c.y);
        ToggleScreenLines();
        EXPECT_EQ(CrtWhereX(), c.x2) << "status " << c.statusOn << " y " << c.y;
        EXPECT_EQ(CrtWhereY(), c.y2) << "status " << c.statusOn << " y " << c.y;
    }
}

}  // namespace
