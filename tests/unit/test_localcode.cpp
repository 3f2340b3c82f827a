// Sysop-only texts: @X codes as console attributes, @CLS@ as a local clear.
#include <gtest/gtest.h>

#include <string>

#include "kit/output/localcode.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/screens.h"

namespace {

class LocalCodes : public ::testing::Test {
protected:
    void SetUp() override {
        ResetKitState();
        MachineStartHeadless();
        AllocateKitBlocks();
        Session->ScreenLines = 25;
        Config.Lines25 = 1;
        CrtResetModel(25);
        CrtGotoXY(1, 1);
    }
    void TearDown() override { ResetKitState(); }

    static std::string Row(int y, int width = 80) { return LocalRowText(y, width); }
};

TEST_F(LocalCodes, CodesAndCharacters) {
    struct Case {
        std::string text, shown;
        std::uint8_t firstAttr;  // attribute of the first character shown
    } cases[] = {
        {"@X1FHello", "Hello", 0x1F}, {"@x1FHello", "x1FHello", 0x07},  // lower-case x is no code; the "@" is swallowed
        {"@X07@cls@", "cls", 0x07},                                     // the clear code is compared exactly
        {"@X07a@b", "ab", 0x07},      {"@XZZk", "k", 0x73},             // other digits: background 7, foreground 3
        {"@X8Ey", "y", 0x0E},                                           // background 8 is black, not blinking
        {"@Xf1z", "z", 0x71},                                           // lower-case hexadecimal is "any other"
        {"@X4E@X1Bw", "w", 0x1B},     {"@X1F", "", 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CrtResetModel(25);
        CrtGotoXY(1, 1);
        LocalCodeText(Str255(c.text));
        EXPECT_EQ(Row(1), c.shown);
        EXPECT_EQ(CrtCellAttr(1, 1), c.firstAttr);
    }
}

TEST_F(LocalCodes, CharactersBeforeTheFirstCodeKeepTheConsoleColours) {
    CrtSetTextAttr(0x2A);
    LocalCodeText(Str255("q@X1Fr"));
    EXPECT_EQ(Row(1), "qr");
    EXPECT_EQ(CrtCellAttr(1, 1), 0x2A);
    EXPECT_EQ(CrtCellAttr(2, 1), 0x1F);
}

TEST_F(LocalCodes, ClearScreenCode) {
    LocalCodeText(Str255("@X07junk on the screen"));
    CrtGotoXY(10, 10);
    LocalCodeText(Str255("@X07@CLS@x"));
    EXPECT_EQ(Row(1), "x");
    EXPECT_EQ(Row(10), "");
}

TEST_F(LocalCodes, OnlyTheFirst254CharactersAreShown) {
    LocalCodeText(Str255(std::string(254, 'a') + "b"));
    // 254 characters fill three rows and 14 columns of the fourth.
    EXPECT_EQ(CrtCellChar(14, 4), 'a');
    EXPECT_EQ(CrtCellChar(15, 4), ' ');
}

}  // namespace
