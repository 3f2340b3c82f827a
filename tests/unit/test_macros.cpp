// The macros that act while a text is expanded (hang-up, delay, pause,
// cursor placement) and those that read the clock, in a session with a
// caller on a UART port.
#include <gtest/gtest.h>

#include <string>

#include "kit/output/capture.h"
#include "kit/output/expand.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "tests/unit/input_session.h"

namespace {

// Prints texts with macros and checks what they do besides the text they yield: a dropped line, a
// wait, a cursor sequence, a changed page setting. Expansion finishes before the text is sent, so
// a prompt or cursor move reaches the caller ahead of characters written before the macro. Tests
// that need a key queue it first, since Print would otherwise wait for it.
std::string Erase78() { return "\x1b[78D" + std::string(78, ' ') + "\x1b[78D"; }

class ActingMacros : public InputSession {
protected:
    void SetUp() override { Start(At(10, 0, 0), true); }
    void TearDown() override {
        CloseCaptureFile(true);
        InputSession::TearDown();
    }
};

TEST_F(ActingMacros, HangUpActsOnceAndOnlyOnTheScreenPass) {
    DoorInfo.CaptureOn = 1;
    OpenCaptureFileForNode();
    Received();
    PrintLn(Str255("bye@HANGUP@!"));
    // With capture on, the text is expanded for the screen and again for the file. One drop shows
    // that the capture pass keeps the macro as text.
    EXPECT_EQ(caller->dtrDrops, 1);
    EXPECT_EQ(Received(), "bye!\n\r");
    CloseCaptureFile(false);
    DoorInfo.CaptureOn = 0;
    EXPECT_EQ(tree.ReadFile(tree.log + "/TAVCAP.1"), "bye@HANGUP@!\r\n");
}

TEST_F(ActingMacros, HangUpWithoutAPortDoesNothing) {
    Config.ComBaud = 0;
    Print(Str255("@HANGUP@"));
    EXPECT_EQ(caller->dtrDrops, 0);
}

TEST_F(ActingMacros, PauseWaitsForAKeyBeforeTheText) {
    Received();
    Type("z");
    Print(Str255("a@PAUSE@b"));
    EXPECT_EQ(Received(), "\x1b[1;37;40mPress any key " + Erase78() + "ab");
}

// The macro gives column then row, the ANSI sequence row then column: "10,5" becomes "5;10". A
// missing closing "@" is accepted, and letters count as 0.
TEST_F(ActingMacros, CursorPlacement) {
    struct Case {
        const char* text;
        const char* sent;
    } cases[] = {
        {"@GOTOXY:10,5@Hi", "\x1b[5;10HHi"},
        {"@gotoxy:80,25@", "\x1b[25;80H"},
        {"@GOTOXY:1,2", "\x1b[2;1H"},
        {"@GOTOXY:a,b@x", "\x1b[0;0Hx"},
    };
    for (const Case& c : cases) {
        Received();
        Print(Str255(c.text));
        EXPECT_EQ(Received(), c.sent) << c.text;
    }
}

TEST_F(ActingMacros, DelayWaitsATenthOfASecond) {
    const DosDateTime before = DosNow();
    Print(Str255("@DELAY@"));
    const DosDateTime after = DosNow();
    auto hundredths = [](const DosDateTime& t) {
        return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    EXPECT_GE(hundredths(after) - hundredths(before), 10);
}

TEST_F(ActingMacros, ClockMacros) {
    const std::string time = ExpandMacros(Str255("@TIME@"), Pass::Screen).p[0].str();
    // Guards the substr below. The last digit is left out because the clock runs on during the
    // test.
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time.substr(0, 7), "10:00:0");
    EXPECT_EQ(ExpandMacros(Str255("@DATE@"), Pass::Screen).p[0].str(), "12-22-26");
}

TEST_F(ActingMacros, PageSwitchesInTheScreenPass) {
    // Starts from a nonzero count so that the reset by @PAUSEON@ shows.
    Session->LinesShown = 7;
    Print(Str255("@PAUSEON@"));
    EXPECT_TRUE(Session->PagePause);
    EXPECT_EQ(Session->LinesShown, 0);
    Print(Str255("@PAUSEOFF@"));
    EXPECT_FALSE(Session->PagePause);
}

}  // namespace
