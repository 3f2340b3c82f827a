// The output path: what the caller, the local screen and the capture file
// get from Print, PrintLn and the raw and cursor operations, page counting
// and the two prompts, on a kit started with a caller on a UART port.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/output/capture.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "tests/unit/input_session.h"

namespace {

const std::string MoreText = "More (Y/n/ns)? ";
const std::string PauseText = "Press any key ";

std::string Erase78() { return "\x1b[78D" + std::string(78, ' ') + "\x1b[78D"; }

class OutputPath : public InputSession {
protected:
    void SetUp() override { Start(At(10, 0, 0), true); }

    std::string CaptureName() const { return tree.log + "/TAVCAP.1"; }
    void CaptureOn() {
        DoorInfo.CaptureOn = 1;
        OpenCaptureFileForNode();
    }
    std::string Captured() {
        CloseCaptureFile(false);
        DoorInfo.CaptureOn = 0;
        return tree.ReadFile(CaptureName());
    }
    void TearDown() override {
        CloseCaptureFile(true);
        InputSession::TearDown();
    }
    // The text area starts at screen row 3 under the status line.
    std::string LocalRow(int row) { return LocalRowText(row); }
};

TEST_F(OutputPath, LineEndsAndEmptyTexts) {
    Received();
    Print(Str255());
    EXPECT_EQ(Received(), "");
    const int lines = Session->LinesShown;
    PrintLn(Str255());
    EXPECT_EQ(Received(), "\n\r") << "the UART driver ends a line with LF CR";
    EXPECT_EQ(Session->LinesShown, lines + 1);
    PrintLn(Str255("@X1FHi"));
    EXPECT_EQ(Received(), "\x1b[1;37;44mHi\n\r");
}

TEST_F(OutputPath, LocalModeSendsNothingButShowsAndCaptures) {
    Received();
    DoorInfo.LocalMode = 1;
    CaptureOn();
    CrtGotoXY(1, 1);
    Print(Str255("Hello "));
    PrintLn(Str255("@USERNAME@"));
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(LocalRow(3), "Hello ANN LEE");
    EXPECT_EQ(Captured(), "Hello ANN LEE\r\n");
}

TEST_F(OutputPath, MorePromptComesWhenAPageIsFull) {
    struct Case {
        int pageLength, linesShown, promptAfter;
    } cases[] = {{24, 1, 23}, {24, 0, 24}, {0, 1, 1}, {5, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page length " + std::to_string(c.pageLength) + ", lines " + std::to_string(c.linesShown));
        DoorInfo.PageLength = static_cast<std::uint8_t>(c.pageLength);
        Session->PagePause = 1;
        Session->LinesShown = static_cast<std::uint8_t>(c.linesShown);
        Type("\r");
        Received();
        int shownAt = 0;
        for (int n = 1; n <= 30 && shownAt == 0; ++n) {
            PrintLn(Str255("line"));
            if (Received().find(MoreText) != std::string::npos) shownAt = n;
        }
        EXPECT_EQ(shownAt, c.promptAfter);
        EXPECT_EQ(Session->LinesShown, 1);
    }
}

TEST_F(OutputPath, NoMorePromptWhilePagePauseIsOff) {
    DoorInfo.PageLength = 2;
    Session->PagePause = 0;
    Received();
    for (int n = 0; n < 10; ++n) PrintLn(Str255("x"));
    EXPECT_EQ(Received().find(MoreText), std::string::npos);
}

TEST_F(OutputPath, MorePromptAnswers) {
    struct Case {
        const char* typed;
        bool pagePause, abort;
        const char* echoed;
    } cases[] = {
        {"ns\r", false, false, "ns"}, {"Ns\r", false, false, "Ns"}, {"NSX\r", false, false, "NS"},
        {"n\r", true, true, "n"},     {"Y\r", true, false, "Y"},    {"x\r", true, false, "x"},
        {"\r", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Session->PagePause = 1;
        Session->AbortDisplay = 0;
        Received();
        Type(c.typed);
        MorePrompt();
        EXPECT_EQ(Session->PagePause, c.pagePause);
        EXPECT_EQ(Session->AbortDisplay, c.abort);
        EXPECT_EQ(Received(), "\x1b[1;37;40m" + MoreText + c.echoed + Erase78());
    }
}

TEST_F(OutputPath, PausePromptWaitsForAnyKeyAndErasesItself) {
    Received();
    Type("q");
    PausePrompt();
    EXPECT_EQ(Received(), "\x1b[1;37;40m" + PauseText + Erase78());
}

// Acting codes act while the text is expanded: before any of it is sent.
TEST_F(OutputPath, ActingCodesComeBeforeTheirText) {
    Received();
    Print(Str255("ab@GOTOXY:10,5@cd"));
    EXPECT_EQ(Received(), "\x1b[5;10Habcd");
    Type("k");
    Print(
        Str255("a\x01"
               "b"));
    EXPECT_EQ(Received(), "\x1b[1;37;40m" + PauseText + Erase78() + "ab");
}

TEST_F(OutputPath, CursorOperations) {
    struct Case {
        void (*op)(int);
        int n;
        const char* sent;
        int linesChange;
    } cases[] = {
        {CursorUp, 0, "", 0},
        {CursorUp, -3, "", 0},
        {CursorUp, 8, "\x1b[8A", -1},
        {CursorUp, 24, "\x1b[24A", -1},
        {CursorUp, 25, "\x1b[25A\x1b[0A", 0},
        {CursorUp, 30, "\x1b[25A\x1b[5A", 0},
        {CursorLeft, 3, "\x1b[3D", 0},
        {CursorLeft, -2, "\x1b[-2D", 0},
        {CursorRight, 0, "\x1b[0C", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Session->LinesShown = 10;
        Received();
        c.op(c.n);
        EXPECT_EQ(Received(), c.sent);
        EXPECT_EQ(Session->LinesShown, 10 + c.linesChange);
    }
    CursorTo(10, 5);
    EXPECT_EQ(Received(), "\x1b[5;10H");
}

TEST_F(OutputPath, RawOutputIsNotExpanded) {
    Received();
    CaptureOn();
    Session->PagePause = 1;
    DoorInfo.PageLength = 1;
    const int lines = Session->LinesShown;
    CrtGotoXY(1, 1);
    PrintRaw(Str255("@X1F@USERNAME@"));
    PrintRawLn(Str255(" end"));
    EXPECT_EQ(Received(), "@X1F@USERNAME@ end\n\r");
    EXPECT_EQ(Session->LinesShown, lines + 1) << "counted, and no more prompt";
    EXPECT_EQ(LocalRow(3), "@X1F@USERNAME@ end");
    EXPECT_EQ(Captured(), "@X1F@USERNAME@ end\r\n");
}

TEST_F(OutputPath, LiteralTextNeverActs) {
    Received();
    CaptureOn();
    PrintLiteral(Str255("@HANGUP@@X1F\x01"));
    EXPECT_EQ(Received(), "@HANGUP@@X1F\x01");
    EXPECT_EQ(caller->dtrDrops, 0);
    EXPECT_EQ(Captured(), "@HANGUP@@X1F\x01");
}

TEST_F(OutputPath, TwoPiecesGoOutBackToBackWithOneLineEnd) {
    Received();
    PrintLn(Str255(std::string(250, 'a') + "@X1F"));
    EXPECT_EQ(Received(), std::string(250, 'a') + "\x1b[1;37;44m\n\r");
}

// Capture changes nothing for the caller; the file gets the filtered copy.
TEST_F(OutputPath, CaptureGetsTheFilteredCopy) {
    const std::string longText = "@X1F" + std::string(100, 'x');
    Received();
    Type("k");
    PrintLn(Str255("@X1F@USERNAME@ @PAUSE@ @DELAY@!"));
    PrintLn(Str255(longText));
    const std::string withoutCapture = Received();

    CaptureOn();
    Type("k");
    PrintLn(Str255("@X1F@USERNAME@ @PAUSE@ @DELAY@!"));
    PrintLn(Str255(longText));
    EXPECT_EQ(Received(), withoutCapture);
    // The pause prompt is output of its own and is captured before the text.
    EXPECT_EQ(Captured(), PauseText + Erase78() + "ANN LEE @PAUSE@ !\r\n" + std::string(79, 'x') + "\r\n");
}

// Texts on both sides of the border between a text that expands to itself
// (shown, captured and sent as it is) and one that takes the expansion: the
// longest plain text, one character more, a ":" or an "@" that stays as
// written, each around the capture copy's 79 characters. Every destination
// gets the text (the caller in one go, two pieces back to back), the
// capture file its first 79 characters.
TEST_F(OutputPath, TextsThatExpandToThemselvesReachEveryDestinationAsThemselves) {
    const std::string texts[] = {
        std::string(78, 'a'),
        std::string(79, 'b'),
        std::string(80, 'c'),
        std::string(254, 'd'),
        std::string(255, 'e'),
        std::string(78, 'f') + ":g",
        std::string(77, 'h') + "x:y" + std::string(100, 'z'),
        std::string(79, 'i') + "@j",
        "k@",
        "",
    };
    for (const std::string& t : texts) {
        for (const bool line : {false, true}) {
            Received();
            CaptureOn();
            CrtGotoXY(1, 1);
            CrtClrEol();
            line ? PrintLn(Str255(t)) : Print(Str255(t));
            EXPECT_EQ(Received(), t + (line ? "\n\r" : ""))
                << t.size() << " " << t.substr(t.size() > 3 ? t.size() - 3 : 0);
            EXPECT_EQ(LocalRow(3), t.substr(0, 80)) << t.size();
            EXPECT_EQ(Captured(), t.substr(0, 79) + (line ? "\r\n" : "")) << t.size();
            std::remove(CaptureName().c_str());
        }
    }
}

// Texts of colour codes only (a chat's colour prefix before every key) in
// turn: the same text again, another of the same length, one whose second
// code the capture copy keeps, and the caller's emulation changed between
// two prints of the same text. Each reaches the caller and the capture file
// as it would alone.
TEST_F(OutputPath, ColourTextsInTurnFollowTheirCodesAndTheEmulation) {
    struct Case {
        const char* emulation;
        std::string text;
        std::string sent;
        std::string captured;
    };
    const Case cases[] = {
        {"ANS", "@X0E", "\x1b[1;33;40m", ""},
        {"ANS", "@X0E", "\x1b[1;33;40m", ""},
        {"ANS", "@X1F", "\x1b[1;37;44m", ""},
        {"TTY", "@X1F", "", ""},
        {"TTY", "@X1Fa", "a", "a"},
        {"ans", "@X1F", "\x1b[1;37;44m", ""},
        {"ANS", "@X0E@X1Fb", "\x1b[1;33;40m\x1b[1;37;44mb", "\x1b[1;37;44mb"},
        {"TTY", "@X0E@X1Fb", "b", "b"},
        {"ANS", "@X0Ec:", "\x1b[1;33;40mc:", "c:"},
        {"ANS", "@X0E", "\x1b[1;33;40m", ""},
        {"ANS", "@X0Ed", "\x1b[1;33;40md", "d"},
        {"ANS", "@X0E", "\x1b[1;33;40m", ""},
        {"ANS", "@X0Ed", "\x1b[1;33;40md", "d"},
        {"TTY", "@X0Ed", "d", "d"},
        {"ANS", "@X0E", "\x1b[1;33;40m", ""},
        {"ANS", "@X0E@X1Fe", "\x1b[1;33;40m\x1b[1;37;44me", "\x1b[1;37;44me"},
        {"ANS", "@X0E" + std::string(75, 'f'), "\x1b[1;33;40m" + std::string(75, 'f'), std::string(75, 'f')},
        {"ANS", "@X0E" + std::string(76, 'g'), "\x1b[1;33;40m" + std::string(76, 'g'), std::string(76, 'g')},
        {"ANS", "@X0E" + std::string(250, 'h'), "\x1b[1;33;40m" + std::string(250, 'h'), std::string(79, 'h')},
        {"ANS", "@X0E@X0E", "\x1b[1;33;40m\x1b[1;33;40m", "\x1b[1;33;40m"},
        {"ANS", "@X0E@X0Ei", "\x1b[1;33;40m\x1b[1;33;40mi", "\x1b[1;33;40mi"},
    };
    for (const Case& c : cases) {
        DoorInfo.Emulation.Set(c.emulation);
        Received();
        CaptureOn();
        Print(Str255(c.text));
        EXPECT_EQ(Received(), c.sent) << c.emulation << " " << c.text;
        EXPECT_EQ(Captured(), c.captured) << c.emulation << " " << c.text;
        std::remove(CaptureName().c_str());
    }
}

// A chat's prefix and the key typed after it: the key is never expanded,
// and the caller, the capture file and the local screen get what Print of
// the prefix and PrintLiteral of the key give, whatever the prefix holds.
TEST_F(OutputPath, PrefixThenLiteralKeyIsTheTwoPrints) {
    struct Case {
        const char* emulation;
        const char* prefix;
        char key;
        std::string sent;
    };
    const Case cases[] = {
        {"ANS", "@X0E", 'a', "\x1b[1;33;40ma"},
        {"ANS", "@X0E", 'a', "\x1b[1;33;40ma"},
        {"ANS", "@X0E", '@', "\x1b[1;33;40m@"},
        {"ANS", "@X0E", ':', "\x1b[1;33;40m:"},
        {"ANS", "@X0E", '\x01', "\x1b[1;33;40m\x01"},
        {"TTY", "@X0E", 'b', "b"},
        {"ANS", "@X1", 'F', "F"},
        {"ANS", "@USERNAME@", 'x', std::string(DoorInfo.UserName.view()) + "x"},
        {"ANS", "", 'c', "c"},
        {"ANS", "@X0E@X1F", 'd', "\x1b[1;33;40m\x1b[1;37;44md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.emulation) + " " + c.prefix + " " + c.key);
        DoorInfo.Emulation.Set(c.emulation);
        std::string sent[2], captured[2], row[2];
        for (int way = 0; way < 2; ++way) {
            Received();
            CaptureOn();
            CrtGotoXY(1, 1);
            CrtClrEol();
            if (way == 0) {
                Print(Str255(c.prefix));
                PrintLiteral(Str255(std::string(1, c.key)));
            } else {
                PrintThenLiteral(Str255(c.prefix), static_cast<unsigned char>(c.key));
            }
            sent[way] = Received();
            captured[way] = Captured();
            row[way] = LocalRow(3) + " at " + std::to_string(CrtWhereX());
            std::remove(CaptureName().c_str());
        }
        EXPECT_EQ(sent[1], c.sent);
        EXPECT_EQ(sent[1], sent[0]);
        EXPECT_EQ(captured[1], captured[0]);
        EXPECT_EQ(row[1], row[0]);
    }
}

TEST_F(OutputPath, CaptureFileIsAppendedToWhenItExists) {
    tree.WriteFile(CaptureName(), "before\r\n");
    CaptureOn();
    Print(Str255("after"));
    EXPECT_EQ(Captured(), "before\r\nafter");
}

// The capture file is written in blocks; a run that ends with a runtime
// error still leaves the output before it in the file.
TEST_F(OutputPath, CaptureReachesTheFileWhenTheRunEnds) {
    EXPECT_EXIT(
        {
            CaptureOn();
            Print(Str255("kept"));
            CheckIo(DosAccessDenied, "open", "X");
        },
        ::testing::ExitedWithCode(DosAccessDenied), "Runtime error 5");
    EXPECT_EQ(tree.ReadFile(CaptureName()), "kept");
}

TEST(CaptureFilter, RemovesColourCodesAndKeeps79Characters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"@X1FHello@X07", "Hello"},
        {"@x0Fabc", "abc"},
        {std::string(100, 'p'), std::string(79, 'p')},
        {"@X0F@X1EHi", "@X1EHi"},
        {"ab@X1", "ab"},
        {"ab@", "ab@"},
        {"@X1F" + std::string(100, 'q'), std::string(79, 'q')},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureFilter(Str255(c.in)).str(), c.out) << c.in;
}

}  // namespace
