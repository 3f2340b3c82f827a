// The console services on the bound model: video BIOS, video memory, BIOS
// data, keyboard, line input.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/crt/host.h"
#include "platform/hw/pc.h"

namespace {

// Drives the Crt functions and VideoBiosInterrupt against the one console model of the process,
// then reads the result back through getters, video memory and BiosData. SetUp resets the model to
// 25 rows, empties the scripted keys and installs TypeNextKey as the wait hook; TearDown removes
// it. A read that finds no key queued calls the hook, which moves one key from Typed into the
// console's queue so that the read can go on. Waits counts those calls and so tells queued keys
// from awaited ones.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        CrtResetModel(25);
        Typed().clear();
        Waits() = 0;
        CrtSetWaitHook(TypeNextKey);
    }
    void TearDown() override { CrtSetWaitHook(nullptr); }

    // Keys the "sysop" types, one for every wait of the console.
    static std::deque<int>& Typed() {
        // The hook is installed without an object, so the script lives in a static and outlasts a
        // test; that is why SetUp clears it.
        static std::deque<int> keys;
        return keys;
    }
    static int& Waits() {
        static int n = 0;
        return n;
    }
    static void TypeNextKey(int) {
        ++Waits();
        if (Typed().empty()) {
            ADD_FAILURE() << "the console waited for a key nobody types";
            // ADD_FAILURE does not stop the test, so Enter is supplied to let a pending
            // CrtReadLine finish instead of waiting for more keys.
            Typed().push_back(13);
        }
        int k = Typed().front();
        Typed().pop_front();
        // Values from 0x100 up stand for extended keys: 0x148 in a script is pushed as extended
        // key 0x48.
        if (k >= 0x100) CrtPushExtendedKey(static_cast<unsigned char>(k - 0x100));
        else CrtPushKey(static_cast<unsigned char>(k));
    }
};

TEST_F(ConsoleTest, VideoBiosFunctions) {
    struct Case {
        const char* name;
        bool blinkOffFirst;
        std::uint16_t ax, bx, cx;
        std::uint16_t shape;
        std::uint8_t border;
        bool blink, refresh;
    };
    // After a reset the shape is 0x0607, the border 0, and blink and refresh are on. Each row
    // gives all four values, so a call that disturbs another setting fails too.
    const Case cases[] = {
        {"cursor hidden", false, 0x0100, 0, 0x2607, 0x2607, 0, true, true},
        {"cursor normal", false, 0x0100, 0, 0x0506, 0x0506, 0, true, true},
        {"border", false, 0x1001, 0xFF00, 0, 0x0607, 0xFF, true, true},
        {"blink off", false, 0x1003, 0x0000, 0, 0x0607, 0, false, true},
        {"blink on", true, 0x1003, 0x0001, 0, 0x0607, 0, true, true},
        {"refresh off", false, 0x1201, 0x0036, 0, 0x0607, 0, true, false},
        {"other alternate function leaves refresh", false, 0x1201, 0x0010, 0, 0x0607, 0, true, true},
        {"unknown function", false, 0x4F00, 0xFFFF, 0xFFFF, 0x0607, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrtResetModel(25);
        // Blinking is on after a reset, so the "blink on" case has to turn it off first to show an
        // effect.
        if (c.blinkOffFirst) {
            Registers off;
            off.ax = 0x1003;
            VideoBiosInterrupt(off);
        }
        Registers r;
        r.ax = c.ax;
        r.bx = c.bx;
        r.cx = c.cx;
        VideoBiosInterrupt(r);
        EXPECT_EQ(CrtCursorShape(), c.shape);
        EXPECT_EQ(CrtBorderColour(), c.border);
        EXPECT_EQ(CrtBlinkEnabled(), c.blink);
        EXPECT_EQ(CrtRefreshOn(), c.refresh);
    }
    Registers on;
    on.ax = 0x1200;
    on.bx = 0x0036;
    VideoBiosInterrupt(on);
    EXPECT_TRUE(CrtRefreshOn());
}

TEST_F(ConsoleTest, BiosWriteCharacterAtTheCursor) {
    CrtWindow(1, 3, 80, 25);
    CrtGotoXY(5, 1);
    Registers r;
    // The high byte of AX selects the function and the low byte carries the character. Window
    // position (5, 1) is screen cell (5, 3), so a count of 3 fills columns 5 to 7 and leaves
    // column 8 blank.
    r.ax = 0x0900 | 0xDB;
    r.bx = 0x001E;  // page 0, attribute 1Eh
    r.cx = 3;
    VideoBiosInterrupt(r);
    EXPECT_EQ(CrtCellChar(5, 3), 0xDB);
    EXPECT_EQ(CrtCellChar(7, 3), 0xDB);
    EXPECT_EQ(CrtCellAttr(7, 3), 0x1E);
    EXPECT_EQ(CrtCellChar(8, 3), ' ');
    EXPECT_EQ(CrtWhereX(), 5);
    // Another display page is not the screen.
    r.bx = 0x011E;
    r.ax = 0x0900 | 'p';
    VideoBiosInterrupt(r);
    EXPECT_EQ(CrtCellChar(5, 3), 0xDB);
}

TEST_F(ConsoleTest, VideoMemoryIsTheScreen) {
    std::uint8_t* colour = VideoMemory(0xB800);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour, VideoMemory(0xB000));
    // A cell is a character byte followed by its attribute: column 10 of row 3 starts at (2 * 80 +
    // 9) * 2 = 338, with the attribute at 339.
    colour[(2 * 80 + 9) * 2] = 'V';
    colour[(2 * 80 + 9) * 2 + 1] = 0x71;
    EXPECT_EQ(CrtCellChar(10, 3), 'V');
    EXPECT_EQ(CrtCellAttr(10, 3), 0x71);
    CrtGotoXY(1, 1);
    CrtSetTextAttr(0x2F);
    CrtWrite('w');
    EXPECT_EQ(colour[0], 'w');
    EXPECT_EQ(colour[1], 0x2F);
    // A screen of 60 rows fits the buffer.
    CrtTextMode(ModeCO80, 60);
    EXPECT_EQ(CrtScreenRows(), 60);
    EXPECT_GE(VideoMemorySize, std::size_t(80 * 60 * 2));
}

TEST_F(ConsoleTest, KeyboardFlagsByte) {
    BiosData(0x17) = 0x40;
    BiosData(0x17) |= 0x10;
    EXPECT_EQ(BiosData(0x17), 0x50);
    CrtResetModel(25);
    EXPECT_EQ(BiosData(0x17), 0);
}

TEST_F(ConsoleTest, KeyboardQueueDeliversExtendedKeysAsTwoBytes) {
    EXPECT_FALSE(CrtKeyPressed());
    CrtPushKey('a');
    CrtPushExtendedKey(0x3B);
    EXPECT_TRUE(CrtKeyPressed());
    EXPECT_EQ(CrtReadKey(), 'a');
    EXPECT_EQ(CrtReadKey(), 0);
    // The zero is only the first half of the extended key, so the console must still report a key
    // until 0x3B has been read.
    EXPECT_TRUE(CrtKeyPressed());
    EXPECT_EQ(CrtReadKey(), 0x3B);
    EXPECT_FALSE(CrtKeyPressed());
    EXPECT_EQ(Waits(), 0);
}

TEST_F(ConsoleTest, ReadKeyWaitsThroughThePlatform) {
    Typed() = {'z'};
    EXPECT_EQ(CrtReadKey(), 'z');
    EXPECT_EQ(Waits(), 1);
}

TEST_F(ConsoleTest, FullKeyboardDropsKeysButNeverHalfAKey) {
    for (int i = 0; i < 5000; ++i) CrtPushKey('k');
    // An extended key takes two bytes. With the queue full neither may be stored, or the loop
    // below would read a 0 or 0x44 among the 'k's.
    CrtPushExtendedKey(0x44);
    int n = 0;
    while (CrtKeyPressed()) {
        EXPECT_EQ(CrtReadKey(), 'k');
        ++n;
    }
    EXPECT_GT(n, 15);
    EXPECT_LT(n, 5000);
}

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
    struct Case {
        const char* name;
        std::deque<int> keys;
        std::size_t maxLen;
        std::string line;
    };
    const Case cases[] = {
        {"plain", {'h', 'i', 13}, 10, "hi"},
        {"backspace edits", {'a', 'b', 8, 'c', 13}, 10, "ac"},
        {"backspace on an empty line", {8, 8, 'x', 13}, 10, "x"},
        {"extended keys ignored", {'a', 0x100 + 0x48, 'b', 13}, 10, "ab"},
        {"at most maxLen characters", {'1', '2', '3', '4', 13}, 3, "123"},
        {"empty line", {13}, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrtResetModel(25);
        CrtGotoXY(1, 4);
        Typed() = c.keys;
        EXPECT_EQ(CrtReadLine(c.maxLen), c.line);
        for (std::size_t i = 0; i < c.line.size(); ++i)
            EXPECT_EQ(CrtCellChar(int(i) + 1, 4), static_cast<unsigned char>(c.line[i]));
        // The cell after the line shows that nothing stays behind: after "ab", backspace, "c",
        // column 3 is blank, and so is column 4 when the limit of 3 refuses the '4'.
        EXPECT_EQ(CrtCellChar(int(c.line.size()) + 1, 4), ' ');
        EXPECT_EQ(CrtWhereX(), 1);  // Enter ends the line
        EXPECT_EQ(CrtWhereY(), 5);
    }
}

TEST_F(ConsoleTest, SoundIsRecorded) {
    CrtSound(100);
    EXPECT_EQ(CrtCurrentTone(), 100);
    CrtNoSound();
    EXPECT_EQ(CrtCurrentTone(), 0);
    CrtSound(100);
    // Both CrtSound calls count although the tone is the same, because CrtNoSound came between
    // them; the silence itself adds nothing.
    EXPECT_EQ(CrtToneCount(), 2);
    CrtWrite('\a');
    EXPECT_EQ(CrtBellCount(), 1);
}

TEST_F(ConsoleTest, FreeMemoryIsReported) { EXPECT_GT(CrtMemAvailKb(), 0); }

}  // namespace
