// The local ANSI emulation, driven by the script of cases in
// ansi_cases.txt: bytes in, screen rows, attributes and cursor out. Every
// case is run twice, with its input fed as whole texts and one byte at a
// time, and both runs must leave the same screen at every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/console/ansi.h"
#include "kit/console/ansi_internal.h"
#include "kit/console/statusline.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/screens.h"

namespace {

// The screen model is reset to this size before a run, and the snapshots walk exactly these cells,
// so both have to agree with what the cases file expects.
constexpr int Rows = 25;
constexpr int Columns = 80;

// One step of a case: input to feed, or an expectation to check.
struct Step {
    // Input changes the screen; the other four are checks, and each of them yields one snapshot in
    // Run. Row compares a whole row, RowStart just its beginning.
    enum Kind { Input, Row, RowStart, Attr, Cursor } kind;
    std::string text;
    // Screen coordinates counted from 1, not window coordinates. Row and RowStart use y alone;
    // value holds the attribute of an Attr step.
    int x = 0, y = 0, value = 0;
    int line = 0;  // in the cases file, for failure messages
};

// The defaults stand for a case without status or pagelength lines. Both settings are applied
// before the first step, wherever in the case they are written, and a later line replaces an
// earlier one.
struct Case {
    std::string name;
    bool statusOn = false;
    int pageLength = 24;
    std::vector<Step> steps;
};

// Turns the escapes of the cases file into bytes. An unknown letter stands for itself, which is
// also how a doubled backslash becomes a single one.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'e': out += '\x1b'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 's': out += ' '; break;
        case 'x':
            // Takes the two characters behind the x as hex: \x41 gives 'A'. The index then moves
            // over both digits, and the loop's own step goes on to the next character. std::stoi
            // throws when no hex digit follows.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: out += c; break;
        }
    }
    return out;
}

// The text after the first n words of a line (one space after each).
std::string AfterWords(const std::string& line, int n) {
    // Each round steps just past the next space, so further spaces belong to the text: "row 3  ab"
    // after two words gives " ab". When the words run out the result is empty, which makes "row 3"
    // an expectation of a blank row.
    std::size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) {
        pos = line.find(' ', pos);
        if (pos != std::string::npos) ++pos;
    }
    return pos == std::string::npos ? std::string() : line.substr(pos);
}

// A file that can't be opened gives an empty list rather than an error here; ScriptedCases catches
// that by the number of cases.
std::vector<Case> LoadCases() {
    std::ifstream in(std::string(OLM_SOURCE_DIR) + "/tests/unit/ansi_cases.txt");
    std::vector<Case> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so that failure messages name the
        // real place in the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "case") {
            Case c;
            c.name = AfterWords(line, 1);
            cases.push_back(c);
            continue;
        }
        // Whatever stands before the first case is ignored. An end line needs no work, because the
        // next case line starts a new entry by itself.
        if (cases.empty() || word == "end") continue;
        // Fetched anew for each line, since adding a case may move the vector's elements and leave
        // an older reference dangling.
        Case& c = cases.back();
        Step step{Step::Input, {}, 0, 0, 0, number};
        if (word == "status") {
            c.statusOn = AfterWords(line, 1) == "on";
            continue;
        } else if (word == "pagelength") {
            words >> c.pageLength;
            continue;
        } else if (word == "in") {
            step.text = Unescape(AfterWords(line, 1));
        } else if (word == "row" || word == "rowstart") {
            step.kind = word == "row" ? Step::Row : Step::RowStart;
            words >> step.y;
            step.text = Unescape(AfterWords(line, 2));
        } else if (word == "attr") {
            step.kind = Step::Attr;
            std::string hex;
            words >> step.x >> step.y >> hex;
            // Attributes are written in hex in the file: 1F becomes 31, bright white on blue.
            step.value = std::stoi(hex, nullptr, 16);
        } else if (word == "cursor") {
            step.kind = Step::Cursor;
            words >> step.x >> step.y;
        } else {
            // A non-fatal failure, so reading goes on and further unknown words are reported in
            // the same run.
            ADD_FAILURE() << "ansi_cases.txt:" << number << ": unknown word " << word;
            continue;
        }
        c.steps.push_back(step);
    }
    return cases;
}

// The whole screen and the cursor in screen coordinates.
struct Snapshot {
    // Character and attribute alternate, row by row: 25 * 80 * 2 = 4000 bytes. Cell x,y starts at
    // 2 * ((y - 1) * 80 + x - 1).
    std::string cells;
    int x = 0, y = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    Snapshot s;
    for (int y = 1; y <= Rows; ++y)
        for (int x = 1; x <= Columns; ++x) {
            s.cells += static_cast<char>(CrtCellChar(x, y));
            s.cells += static_cast<char>(CrtCellAttr(x, y));
        }
    s.x = CrtWhereX();
    // The console counts rows from the top of its window. With a window starting at row 3, window
    // row 1 is screen row 1 + 3 - 1 = 3.
    s.y = CrtWhereY() + CrtWindowTop() - 1;
    return s;
}

std::string RowText(int y) { return LocalRowText(y, Columns); }

class LocalAnsi : public ::testing::Test {
protected:
    void SetUp() override {
        MachineStartHeadless();
        CrtSetMemAvailKb(640);  // the status line's figure stays put
        // The reset goes ahead of the settings below, so that they are made on a fresh state.
        ResetKitState();
        Session = NewZeroRecord<SessionRecord>();
        Session->ScreenLines = Rows;
        Config.Lines25 = 1;
        // White on blue gives the attribute 1 * 16 + 15 = 0x1F that
        // ClearLocalScreenKeepsTheStatusLine looks for.
        Config.StatusForeground = 15;
        Config.StatusBackground = 1;
        Fresh(false, 24);
    }
    void TearDown() override {
        ResetKitState();
        CrtSetMemAvailKb(-1);
    }

    // Puts screen, emulation state and page settings back to a known start. Comparing two runs
    // means something just because both begin here. The flag is set before the status line is
    // drawn; without one the window is opened to the full screen.
    static void Fresh(bool statusOn, int pageLength) {
        CrtResetModel(Rows);
        ResetAnsiState();
        DoorInfo.PageLength = static_cast<std::uint8_t>(pageLength);
        DoorInfo.StatusLineOn = statusOn;
        if (statusOn) DrawStatusLine();
        else CrtWindow(1, 1, Columns, Rows);
    }

    static void Feed(const std::string& bytes, bool byteAtATime) {
        if (byteAtATime) {
            // Through unsigned char, so that a high byte such as 0xC4 arrives as 196 and not as a
            // negative number where char is signed.
            for (char c : bytes) LocalAnsiChar(static_cast<unsigned char>(c));
            return;
        }
        // A text longer than a Str255 goes in as several pieces. A cut may fall inside an escape
        // sequence, which the emulation has to carry over to the next piece.
        for (std::size_t i = 0; i < bytes.size(); i += Str255::Capacity)
            LocalAnsiText(Str255(bytes.substr(i, Str255::Capacity)));
    }

    static void Check(const Step& s) {
        SCOPED_TRACE("ansi_cases.txt:" + std::to_string(s.line));
        switch (s.kind) {
        case Step::Row: EXPECT_EQ(RowText(s.y), s.text); break;
        // substr stops at the row's end, so a row shorter than the expected text fails the
        // comparison instead of reading past it.
        case Step::RowStart: EXPECT_EQ(RowText(s.y).substr(0, s.text.size()), s.text); break;
        case Step::Attr: EXPECT_EQ(CrtCellAttr(s.x, s.y), s.value) << "cell " << s.x << "," << s.y; break;
        case Step::Cursor: {
            // Taken for its cursor, which is in screen rows like the numbers in the cases file.
            Snapshot now = Take();
            EXPECT_EQ(now.x, s.x);
            EXPECT_EQ(now.y, s.y);
            break;
        }
        // Run feeds these steps itself and never passes them on.
        case Step::Input: break;
        }
    }

    // Runs a case and returns the snapshot taken at every check.
    static std::vector<Snapshot> Run(const Case& c, bool byteAtATime) {
        Fresh(c.statusOn, c.pageLength);
        std::vector<Snapshot> shots;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Input) {
                Feed(s.text, byteAtATime);
                continue;
            }
            // Expectations are tested on the whole-text run. The bytewise run is judged by
            // comparing its snapshots, so one wrong expectation is not reported twice.
            if (!byteAtATime) Check(s);
            shots.push_back(Take());
        }
        return shots;
    }
};

TEST_F(LocalAnsi, ScriptedCases) {
    std::vector<Case> cases = LoadCases();
    // Without this a missing file would leave the loop with nothing to do and the test would pass.
    ASSERT_GT(cases.size(), 40u) << "ansi_cases.txt not found or cut short";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Snapshot> whole = Run(c, false);
        std::vector<Snapshot> bytewise = Run(c, true);
        // Guards the indexing below, which uses one index for both lists.
        ASSERT_EQ(whole.size(), bytewise.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            EXPECT_TRUE(whole[i] == bytewise[i]) << "fed one byte at a time, check " << i + 1 << " differs";
    }
}

TEST_F(LocalAnsi, SequenceSplitOverTexts) {
    LocalAnsiText("\x1b[1;");
    EXPECT_EQ(AnsiState.Pending.str(), "\x1b[1;");
    LocalAnsiText("31mR");
    EXPECT_EQ(CrtCellChar(1, 1), 'R');
    // Red is 31 in ANSI but colour 4 on the PC; bold adds 8, which makes 12, or 0x0C on black. The
    // 1 from the first text must have survived the split.
    EXPECT_EQ(CrtCellAttr(1, 1), 0x0C);
    EXPECT_TRUE(AnsiState.Pending.empty());
}

// The kit's own moves left are carried out without their bytes where the
// emulation allows: the screen, the cursor and what is pending must come
// out as the bytes would leave them, wherever the cursor stands and
// whatever came before.
TEST_F(LocalAnsi, MoveLeftWithoutTheBytesAsWithThem) {
    // Nothing pending, then sequences broken off at different points: after the escape, after the
    // bracket, in a number, and in a second number.
    const char* before[] = {"", "\x1b", "\x1b[", "\x1b[3", "\x1b[1;4"};
    const int columns[] = {1, 2, 40, 80};
    // Covers no move, moves that stay on the row, moves beyond the left edge, and counts of one,
    // two and three digits.
    const int counts[] = {0, 1, 2, 39, 79, 99, 100, 255};
    for (bool statusOn : {false, true})
        for (const char* pending : before)
            for (int x : columns)
                for (int n : counts) {
                    const std::string move = "\x1b[" + std::to_string(n) + "D";
                    auto run = [&](bool direct) {
                        Fresh(statusOn, 24);
                        LocalAnsiText("\x1b[5;1Habc");
                        // Moves just the column; the row is the one the sequence before it
                        // reached, in window coordinates.
                        CrtGotoXY(x, CrtWhereY());
                        LocalAnsiText(pending);
                        // LocalAnsiCursorLeft may decline by returning false, and the bytes are
                        // then fed as usual. The run it is compared with never calls it.
                        if (!direct || !LocalAnsiCursorLeft(n)) LocalAnsiText(move);
                        return std::make_pair(Take(), AnsiState.Pending.str());
                    };
                    EXPECT_TRUE(run(true) == run(false))
                        << "status line " << statusOn << ", pending \"" << pending + (pending[0] ? 1 : 0)
                        << "\", column " << x << ", count " << n;
                }
}

TEST_F(LocalAnsi, StateSurvivesScreenClearAndResetsOnRequest) {
    // Moves to row 3, column 4, saves that place, sets blue behind yellow and ends with a form
    // feed, which clears the screen.
    LocalAnsiText("\x1b[3;4H\x1b[s\x1b[44;33m\f");
    EXPECT_EQ(AnsiState.SavedRow, 3);
    EXPECT_EQ(AnsiState.SavedColumn, 4);
    // ANSI and the PC number colours differently: 33 becomes 6 and 44 becomes 1.
    EXPECT_EQ(AnsiState.Foreground, 6);
    EXPECT_EQ(AnsiState.Background, 1);
    LocalAnsiText("x");
    // The x lands in the first cell because the form feed also sent the cursor home; 1 * 16 + 6 =
    // 0x16.
    EXPECT_EQ(CrtCellAttr(1, 1), 0x16);

    ResetAnsiState();
    EXPECT_EQ(AnsiState.Foreground, 7);
    EXPECT_EQ(AnsiState.Background, 0);
    // -1 stands for no saved position, as real ones count from 1.
    EXPECT_EQ(AnsiState.SavedRow, -1);
    EXPECT_EQ(AnsiState.SavedColumn, -1);
    EXPECT_FALSE(AnsiState.Bold || AnsiState.Blink || AnsiState.Reverse || AnsiState.AttrChanged);
}

// The console line end of LocalAnsiLine is written straight to the
// console: it scrolls in a row in the current colours, unlike a line feed
// through the emulation.
TEST_F(LocalAnsi, LineEndWithoutBackgroundChange) {
    // A stands in row 24. The line feed keeps the column, so B goes to column 2 of row 25.
    LocalAnsiText("\x1b[44m\x1b[24;1HA\nB");
    LocalAnsiLine("C");
    // C follows B in row 25, and the line end then scrolls the row up to 24. The new bottom row
    // has the blue background, 0x17.
    EXPECT_EQ(RowText(24), " BC");
    EXPECT_EQ(CrtCellAttr(1, 25), 0x17);
    EXPECT_EQ(CrtWhereX(), 1);
    EXPECT_EQ(CrtWhereY(), 25);
}

TEST_F(LocalAnsi, TextModeFromTheLineFlags) {
    struct Case {
        bool lines25, lines43, lines50;
        int rows;
    } cases[] = {
        {true, false, false, 25}, {false, true, false, 43},
        {false, false, true, 50}, {true, false, true, 50},  // the last flag set wins
        {true, true, false, 43},
    };
    for (const Case& c : cases) {
        CrtResetModel(Rows);
        Config.Lines25 = c.lines25;
        Config.Lines43 = c.lines43;
        Config.Lines50 = c.lines50;
        // A mark in the first cell: it is gone if the mode was set, since that clears the screen,
        // and stays if nothing happened.
        CrtWrite('Q');
        ResetTextMode();
        EXPECT_EQ(CrtScreenRows(), c.rows) << c.lines25 << c.lines43 << c.lines50;
        EXPECT_EQ(CrtCellChar(1, 1), ' ');
        EXPECT_EQ(CrtWindowBottom(), c.rows);
    }
    // No flag set: nothing happens, the screen keeps what it shows.
    CrtResetModel(Rows);
    Config.Lines25 = Config.Lines43 = Config.Lines50 = 0;
    CrtWrite('Q');
    ResetTextMode();
    EXPECT_EQ(CrtCellChar(1, 1), 'Q');
}

TEST_F(LocalAnsi, ClearLocalScreenKeepsTheStatusLine) {
    DoorInfo.StatusLineOn = 1;
    DoorInfo.UserName = "ANN LEE";
    // Written over the top row, where the status line has to appear afterwards.
    LocalAnsiText("junk everywhere");
    ClearLocalScreen();
    EXPECT_EQ(RowText(1).substr(0, 13), " User:ANN LEE");
    EXPECT_EQ(CrtCellAttr(1, 1), 0x1F);
    // The status line takes the two rows above the window, so the cursor's row 1 below means
    // screen row 3.
    EXPECT_EQ(CrtWindowTop(), 3);
    EXPECT_EQ(CrtWhereX(), 1);
    EXPECT_EQ(CrtWhereY(), 1);
    EXPECT_EQ(RowText(3), "");

    // The same call must now blank those two rows as well and give the window the full screen
    // again.
    DoorInfo.StatusLineOn = 0;
    ClearLocalScreen();
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(CrtWindowTop(), 1);
    EXPECT_EQ(CrtWindowBottom(), Rows);
}

}  // namespace
