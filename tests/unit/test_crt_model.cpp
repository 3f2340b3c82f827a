// The screen model's console rules, colours, modes and BIOS-level writes.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/crt/screen_model.h"

namespace {

// Checks ScreenModel, a text screen kept in memory as pairs of character and attribute bytes, and
// Transcript, which keeps the written text as lines. Most tests run a table: a model is made,
// given a window, a cursor place and an attribute, written to, and then read back. Cells are named
// in screen coordinates, while GotoXY, WhereX and WhereY count from the window's corner. Two tests
// drive a pair of models, one with a whole run and one a character at a time, and demand equal
// results. Others compare the whole video memory with a blank pattern.
struct Cell {
    int x, y;  // screen coordinates
    char ch;
    std::uint8_t attr;
};

// The cells list holds just the places that tell the case apart. With a window from row 3, window
// row 5 is screen row 7, so the cursor fields and the cells show different numbers for the same
// place.
struct ConsoleCase {
    const char* name;
    int wx1, wy1, wx2, wy2;  // window
    int gx, gy;              // first cursor move (window coordinates)
    std::uint8_t attr;       // text attribute while writing
    std::string text;
    int whereX, whereY;  // cursor afterwards (window coordinates)
    std::vector<Cell> cells;
};

// Rows 1 and 2 carry "status" marks before every case, to show that nothing
// done inside a lower window reaches them.
void MarkStatusRows(ScreenModel& m) {
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < ScreenModel::Columns; ++x) {
            // Storing through Video() leaves the cursor, the text attribute and the transcript as
            // they were, which printing the marks would not.
            m.Video()[(y * 80 + x) * 2] = 'S';
            m.Video()[(y * 80 + x) * 2 + 1] = 0x4F;
        }
}

// A text written from a cursor place inside a window, both screens of a
// comparison set up alike.
struct WindowedText {
    const char* name;
    int wx1, wy1, wx2, wy2;
    int gx, gy;
    std::string text;
};

void PlaceInWindow(ScreenModel& m, const WindowedText& c) {
    MarkStatusRows(m);
    // Setting a window moves the cursor to its corner, so the move has to come second. In a window
    // at (20, 5), the place (3, 2) is screen cell (22, 6).
    m.SetWindow(c.wx1, c.wy1, c.wx2, c.wy2);
    m.GotoXY(c.gx, c.gy);
}

TEST(ScreenModelTest, ConsoleRules) {
    // The scrolling case writes 'Z' to screen cell (80, 25); the wrap then scrolls the window at
    // once, so 'Z' is found on row 24 and row 25 is blank in 0x1F. In the refused move, row 24
    // does not exist in a window of 23 rows, so the cursor stays at the corner and 'm' lands in
    // screen cell (1, 3).
    const std::vector<ConsoleCase> cases = {
        {"wrap at column 80",
         1,
         1,
         80,
         25,
         79,
         1,
         0x07,
         "ABC",
         2,
         2,
         {{79, 1, 'A', 0x07}, {80, 1, 'B', 0x07}, {1, 2, 'C', 0x07}}},
        {"column 80 wraps at once", 1, 3, 80, 25, 80, 5, 0x1E, "X", 1, 6, {{80, 7, 'X', 0x1E}}},
        {"wrap on the last row scrolls, new row in the text attribute",
         1,
         3,
         80,
         25,
         80,
         23,
         0x1F,
         "Z",
         1,
         23,
         {{80, 24, 'Z', 0x1F}, {1, 25, ' ', 0x1F}, {80, 25, ' ', 0x1F}, {1, 1, 'S', 0x4F}, {80, 2, 'S', 0x4F}}},
        {"LF keeps the column, CR goes to column 1",
         1,
         3,
         80,
         25,
         5,
         1,
         0x07,
         "a\nb\rc",
         2,
         2,
         {{5, 3, 'a', 0x07}, {6, 4, 'b', 0x07}, {1, 4, 'c', 0x07}}},
        {"bell changes no cell", 1, 3, 80, 25, 3, 2, 0x07, "\a", 3, 2, {{3, 4, ' ', 0x07}}},
        {"backspace moves left without erasing", 1, 3, 80, 25, 1, 1, 0x07, "ab\b", 2, 1, {{2, 3, 'b', 0x07}}},
        {"backspace stops at column 1", 1, 3, 80, 25, 1, 2, 0x07, "\b\bq", 2, 2, {{1, 4, 'q', 0x07}}},
        {"narrow window wraps at its right edge",
         10,
         5,
         20,
         8,
         11,
         1,
         0x07,
         "xy",
         2,
         2,
         {{20, 5, 'x', 0x07}, {10, 6, 'y', 0x07}, {21, 5, ' ', 0x07}}},
        {"move outside the window does nothing", 1, 3, 80, 25, 1, 24, 0x07, "m", 2, 1, {{1, 3, 'm', 0x07}}},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel m(25);
        MarkStatusRows(m);
        m.SetWindow(c.wx1, c.wy1, c.wx2, c.wy2);
        m.GotoXY(c.gx, c.gy);
        m.SetTextAttr(c.attr);
        for (char ch : c.text) m.Write(static_cast<unsigned char>(ch));
        EXPECT_EQ(m.WhereX(), c.whereX);
        EXPECT_EQ(m.WhereY(), c.whereY);
        for (const Cell& cell : c.cells) {
            EXPECT_EQ(m.CellChar(cell.x, cell.y), static_cast<unsigned char>(cell.ch)) << cell.x << "," << cell.y;
            EXPECT_EQ(m.CellAttr(cell.x, cell.y), cell.attr) << cell.x << "," << cell.y;
        }
        // Windows that start at row 1 are left out, since their text may overwrite the marks.
        for (int x = 1; x <= 80 && c.wy1 >= 3; ++x) {
            EXPECT_EQ(m.CellChar(x, 1), 'S');
            EXPECT_EQ(m.CellChar(x, 2), 'S');
        }
    }
}

// WriteText stores runs of characters at once; it must leave the screen,
// the cursor and the transcript exactly as writing the same bytes one at a
// time does.
TEST(ScreenModelTest, TextWrittenWholeEqualsTextWrittenByteByByte) {
    // The lengths are chosen to cross edges. In the ten-column window, 57 characters from column 3
    // of row 2 put 8 on that row and 30 on the next three, and the other 19 scroll the window
    // twice. The 170 characters from column 75 of the last row split into 6, 80, 80 and 4, with a
    // scroll after each full row.
    const WindowedText cases[] = {
        {"a run that ends inside the row", 1, 3, 80, 25, 5, 4, "Hello, world"},
        {"a run that fills the row exactly", 1, 1, 80, 25, 71, 1, "0123456789next"},
        {"runs over several rows of a narrow window", 20, 5, 29, 9, 3, 2, std::string(57, 'w') + "\r\nend"},
        {"a run on the last row scrolls the window", 1, 3, 80, 25, 75, 23, std::string(170, 's')},
        {"controls between runs", 1, 1, 80, 25, 1, 1, "ab\bc\a\r\nd\nef\x01\x1b\x0c\x09g"},
        {"the transcript wraps at 80 in a window of 40", 41, 1, 80, 25, 1, 1, std::string(130, 't') + "\rx"},
        {"a one-column window", 10, 10, 10, 12, 1, 1, "abcdef"},
        {"one character in the last column of the last row scrolls", 1, 3, 80, 25, 80, 23, "a\rb\bc"},
        {"one character at a time in a one-column window", 10, 10, 10, 12, 1, 1, "a\ab\ac\ad"},
    };
    for (const WindowedText& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel whole(25), single(25);
        for (ScreenModel* m : {&whole, &single}) {
            PlaceInWindow(*m, c);
            m->SetTextAttr(0x1E);
        }
        whole.WriteText(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size());
        for (char ch : c.text) single.Write(static_cast<unsigned char>(ch));
        EXPECT_EQ(std::vector<std::uint8_t>(whole.Video(), whole.Video() + 80 * 25 * 2),
                  std::vector<std::uint8_t>(single.Video(), single.Video() + 80 * 25 * 2));
        EXPECT_EQ(whole.CursorX(), single.CursorX());
        EXPECT_EQ(whole.CursorY(), single.CursorY());
        EXPECT_EQ(whole.BellCount(), single.BellCount());
        // The transcript has its own width of 80, so a run cut at the edge of a 40-column window
        // must not be cut there in the transcript as well.
        EXPECT_EQ(whole.Lines().Lines(), single.Lines().Lines());
    }
}

TEST(ScreenModelTest, LineFeedOnTheLastRowScrollsTheWindowOnly) {
    ScreenModel m(25);
    MarkStatusRows(m);
    m.SetWindow(1, 3, 80, 25);
    // Gives the 23 rows of the window the letters 'a' to 'w' in column 1, so that each row can be
    // recognised after the scroll. The letters stop short of the last column, so the filling
    // itself scrolls nothing.
    for (int y = 1; y <= 23; ++y) {
        m.GotoXY(1, y);
        m.Write(static_cast<unsigned char>('a' + y - 1));
    }
    m.GotoXY(4, 23);
    // The row that a scroll brings in takes the current text attribute, so it must be set before
    // the line feed. 0x2A differs from the attribute of the rows already there.
    m.SetTextAttr(0x2A);
    m.Write('\n');
    EXPECT_EQ(m.CellChar(1, 3), 'b');   // row 'a' scrolled away
    EXPECT_EQ(m.CellChar(1, 24), 'w');  // the last row moved up
    EXPECT_EQ(m.CellChar(1, 25), ' ');
    EXPECT_EQ(m.CellAttr(1, 25), 0x2A);
    EXPECT_EQ(m.CellAttr(80, 25), 0x2A);
    EXPECT_EQ(m.CellChar(1, 1), 'S');
    EXPECT_EQ(m.CellChar(80, 2), 'S');
    // A line feed on the last row moves the rows and not the cursor: column 4 and window row 23
    // both stay.
    EXPECT_EQ(m.WhereX(), 4);
    EXPECT_EQ(m.WhereY(), 23);
}

TEST(ScreenModelTest, BellIsCountedNotShown) {
    ScreenModel m(25);
    m.Write(7);
    m.Write(7);
    EXPECT_EQ(m.BellCount(), 2);
    EXPECT_EQ(m.CursorX(), 1);
}

TEST(ScreenModelTest, WindowsOutsideTheScreenAreIgnored) {
    struct Case {
        int x1, y1, x2, y2;
        bool valid;
    };
    // The limits are inclusive, and a window of one cell is valid. A coordinate of 0, one past
    // column 80 or row 25, or a corner order that is reversed is refused.
    const Case cases[] = {
        {1, 3, 80, 25, true},  {1, 1, 80, 25, true},  {5, 5, 5, 5, true},
        {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {1, 1, 81, 25, false},
        {1, 1, 80, 26, false}, {10, 1, 9, 25, false}, {1, 10, 80, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        ScreenModel m(25);
        // Starting away from the corner tells the two results apart: a valid window homes the
        // cursor, and a refused one leaves it at (7, 9) with the old window.
        m.GotoXY(7, 9);
        m.SetWindow(c.x1, c.y1, c.x2, c.y2);
        if (c.valid) {
            EXPECT_EQ(m.WindowTop(), c.y1);
            EXPECT_EQ(m.WindowBottom(), c.y2);
            EXPECT_EQ(m.CursorX(), c.x1);  // homed
            EXPECT_EQ(m.CursorY(), c.y1);
        } else {
            EXPECT_EQ(m.WindowTop(), 1);
            EXPECT_EQ(m.WindowBottom(), 25);
            EXPECT_EQ(m.CursorX(), 7);
            EXPECT_EQ(m.CursorY(), 9);
        }
    }
}

TEST(ScreenModelTest, TextColourAndBackground) {
    struct Case {
        std::uint8_t before;
        bool foreground;
        int value;
        std::uint8_t after;
    };
    // A foreground above 15 sets the blink bit: 28 is 16 + 12, so 0x17 becomes 0x9C with
    // background 1 kept, and a plain colour clears the bit again, as 0x8C with 3 gives 0x03. A
    // background uses its low three bits and leaves blink alone: 9 counts as 1, 8 as 0, and 15 on
    // 0x8F gives 0xFF.
    const Case cases[] = {
        {0x07, true, 12, 0x0C}, {0x17, true, 28, 0x9C}, {0x8C, true, 3, 0x03},  {0x70, true, 16, 0xF0},
        {0x07, true, 31, 0x8F}, {0x07, false, 1, 0x17}, {0x07, false, 9, 0x17}, {0x8F, false, 15, 0xFF},
        {0xF7, false, 0, 0x87}, {0x07, false, 8, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.foreground ? "fg " : "bg ") << c.value);
        ScreenModel m(25);
        m.SetTextAttr(c.before);
        if (c.foreground) m.TextColor(c.value);
        else m.TextBackground(c.value);
        EXPECT_EQ(m.TextAttr(), c.after);
    }
}

TEST(ScreenModelTest, ClearScreenAndEndOfLineStayInTheWindow) {
    ScreenModel m(25);
    m.SetTextAttr(0x4E);
    // One character fewer than the screen holds, because filling the last cell would scroll the
    // whole screen up.
    for (int i = 0; i < 80 * 25 - 1; ++i) m.Write('#');
    m.SetWindow(1, 3, 80, 25);
    m.SetTextAttr(0x1F);
    // Window row 2 is screen row 4, so column 39 of that row must keep its '#' while columns 40 to
    // 80 are cleared.
    m.GotoXY(40, 2);
    m.ClrEol();
    EXPECT_EQ(m.CellChar(39, 4), '#');
    EXPECT_EQ(m.CellChar(40, 4), ' ');
    EXPECT_EQ(m.CellAttr(80, 4), 0x1F);
    EXPECT_EQ(m.WhereX(), 40);
    m.ClrScr();
    EXPECT_EQ(m.WhereX(), 1);
    EXPECT_EQ(m.WhereY(), 1);
    // Row 2 lies just above the window and still has its old character and attribute, so clearing
    // stayed inside.
    EXPECT_EQ(m.CellChar(1, 2), '#');
    EXPECT_EQ(m.CellAttr(1, 2), 0x4E);
    EXPECT_EQ(m.CellChar(80, 25), ' ');
    EXPECT_EQ(m.CellAttr(1, 3), 0x1F);
}

// Rows are blanked four cells at a time and the rest one by one: every
// width of the part to clear blanks it all and not a cell past the window.
TEST(ScreenModelTest, ClearToEndOfLineBlanksExactlyToTheWindowEdge) {
    for (int width = 1; width <= 9; ++width) {
        for (int from = 1; from <= width; ++from) {
            SCOPED_TRACE("width " + std::to_string(width) + " from " + std::to_string(from));
            ScreenModel m(25);
            m.SetTextAttr(0x4E);
            // Fills rows 1 to 3, which puts marked cells on both sides of the window on row 2.
            for (int i = 0; i < 80 * 3; ++i) m.Write('#');
            m.SetWindow(11, 2, 10 + width, 2);
            m.SetTextAttr(0x1F);
            m.GotoXY(from, 1);
            m.ClrEol();
            for (int x = 1; x <= 80; ++x) {
                // The window starts at screen column 11, so window column from is screen column 10
                // + from. With width 5 and from 2, columns 12 to 15 are cleared, while 11 and 16
                // keep '#' in 0x4E.
                const bool cleared = x >= 10 + from && x <= 10 + width;
                EXPECT_EQ(m.CellChar(x, 2), cleared ? ' ' : '#') << x;
                EXPECT_EQ(m.CellAttr(x, 2), cleared ? 0x1F : 0x4E) << x;
            }
        }
    }
}

TEST(ScreenModelTest, TextModeResetsScreenWindowCursorAndAttribute) {
    ScreenModel m(25);
    m.SetWindow(1, 3, 80, 25);
    m.SetTextAttr(0x1E);
    m.GotoXY(10, 10);
    m.Write('x');
    m.TextMode(2, 50);
    EXPECT_EQ(m.Rows(), 50);
    EXPECT_EQ(m.Mode(), 2);
    EXPECT_EQ(m.WindowTop(), 1);
    EXPECT_EQ(m.WindowBottom(), 50);
    EXPECT_EQ(m.CursorX(), 1);
    EXPECT_EQ(m.CursorY(), 1);
    EXPECT_EQ(m.TextAttr(), 0x07);
    // The 'x' was written at window row 10 of a window that starts on row 3, which is screen row
    // 12.
    EXPECT_EQ(m.CellChar(10, 12), ' ');
    EXPECT_EQ(m.CellAttr(10, 12), 0x07);
    EXPECT_EQ(m.CellAttr(80, 50), 0x07);
    // A mode set also empties the transcript, so lines from before it are not reported later.
    EXPECT_TRUE(m.Lines().Lines().empty());
    // A row count the adapter has not keeps the current one.
    m.TextMode(3, 44);
    EXPECT_EQ(m.Rows(), 50);
    for (int rows : {25, 30, 34, 43, 50, 60}) {
        m.TextMode(3, rows);
        EXPECT_EQ(m.Rows(), rows);
        m.GotoXY(80, rows);
        m.Write('e');  // the bottom-right cell scrolls, inside the buffer
        // Writing in the last column of the last row scrolls at once, so the character is found
        // one row higher. For 60 rows this reaches the end of the largest mode in the list.
        EXPECT_EQ(m.CellChar(80, rows - 1), 'e');
    }
}

// A mode set leaves the whole video memory blank, however it was written
// before: by the console in more rows than the new mode has, or directly,
// through a pointer to the memory kept from before an earlier mode set.
TEST(ScreenModelTest, TextModeBlanksTheWholeMemory) {
    struct Case {
        const char* name;
        int rowsBefore;
        bool direct;  // bytes written through a kept pointer to the memory
        int rowsAfter;
    } cases[] = {
        {"the console's own rows", 25, false, 25},        {"rows the new mode does not have", 50, false, 25},
        {"fewer rows, then more again", 60, false, 30},   {"direct writes past the rows", 25, true, 25},
        {"direct writes in a larger mode", 50, true, 25},
    };
    const ScreenModel fresh(25);
    const std::vector<std::uint8_t> blank(fresh.Video(), fresh.Video() + ScreenModel::VideoBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel m(25);
        // The writable pointer is taken only for the direct cases and before the first mode set.
        // In the other cases the model has to blank its rows without having handed out such a
        // pointer.
        std::uint8_t* kept = c.direct ? m.Video() : nullptr;
        m.TextMode(3, c.rowsBefore);
        m.SetTextAttr(0x4E);
        for (int i = 0; i < c.rowsBefore * ScreenModel::Columns; ++i) m.Write('#');
        if (kept != nullptr) {
            // Two places the console's own writes do not reach in these modes: the character byte
            // of the last cell in memory, and the attribute of the first cell past the shown rows.
            // For 25 rows of 160 bytes the second is at offset 4001.
            kept[ScreenModel::VideoBytes - 2] = 'K';
            kept[ScreenModel::RowBytes * std::size_t(c.rowsBefore) + 1] = 0x70;
        }
        m.TextMode(3, c.rowsAfter);
        EXPECT_EQ(
            std::vector<std::uint8_t>(std::as_const(m).Video(), std::as_const(m).Video() + ScreenModel::VideoBytes),
            blank);
        // And the rows of a larger mode set after it are blank too.
        m.TextMode(3, 60);
        EXPECT_EQ(
            std::vector<std::uint8_t>(std::as_const(m).Video(), std::as_const(m).Video() + ScreenModel::VideoBytes),
            blank);
    }
}

// The memory past the first mode set's rows is not written when the model
// is made. A model made over memory full of other bytes shows, wherever
// anything can read it, blank cells: in the rows of a larger mode set and
// in the whole memory through Video().
TEST(ScreenModelTest, MemoryPastTheFirstRowsReadsBlank) {
    struct Case {
        const char* name;
        int rowsAfter;  // 0: no second mode set
        bool direct;    // the memory read through the writable pointer
    } cases[] = {
        {"the memory read at once", 0, false},
        {"the memory handed out at once", 0, true},
        {"a larger mode", 50, false},
        {"a larger mode, then the memory handed out", 60, true},
    };
    // The pattern is built by hand, since a fresh model is the very thing under test here: a space
    // in each even byte and attribute 0x07 in each odd one.
    const std::vector<std::uint8_t> blank = [] {
        std::vector<std::uint8_t> b(ScreenModel::VideoBytes);
        for (std::size_t i = 0; i < b.size(); i += 2) b[i] = ' ', b[i + 1] = 0x07;
        return b;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(ScreenModel) static unsigned char place[sizeof(ScreenModel)];
        // Fills the storage with a byte that is neither a space nor 0x07, so a cell the model
        // leaves unwritten would differ from the pattern.
        std::memset(place, 0xA5, sizeof place);
        ScreenModel* m = new (place) ScreenModel(25);
        if (c.rowsAfter != 0) {
            m->TextMode(3, c.rowsAfter);
            // The cells are read before Video() is called, so the mode set must have blanked its
            // rows by itself and cannot lean on work done when the pointer is asked for.
            for (int y = 1; y <= c.rowsAfter; ++y)
                for (int x = 1; x <= ScreenModel::Columns; ++x) {
                    ASSERT_EQ(m->CellChar(x, y), ' ') << x << "," << y;
                    ASSERT_EQ(m->CellAttr(x, y), 0x07) << x << "," << y;
                }
        }
        const std::uint8_t* video = c.direct ? m->Video() : std::as_const(*m).Video();
        EXPECT_EQ(std::vector<std::uint8_t>(video, video + ScreenModel::VideoBytes), blank);
        // An object made with placement new has to be destroyed by hand; the same storage is
        // refilled and used again by the next case.
        m->~ScreenModel();
    }
}

TEST(ScreenModelTest, BiosWriteRepeatsFromTheCursorAndKeepsIt) {
    ScreenModel m(25);
    m.GotoXY(79, 1);
    // Four cells from column 79 are columns 79 and 80 of row 1, then 1 and 2 of row 2. The run
    // goes on to the next row, while the cursor stays where it was.
    m.WriteCharAttr('*', 0x5A, 4);
    EXPECT_EQ(m.CellChar(79, 1), '*');
    EXPECT_EQ(m.CellChar(80, 1), '*');
    EXPECT_EQ(m.CellChar(1, 2), '*');
    EXPECT_EQ(m.CellAttr(2, 2), 0x5A);
    EXPECT_EQ(m.CellChar(3, 2), ' ');
    EXPECT_EQ(m.CursorX(), 79);
    EXPECT_EQ(m.CursorY(), 1);
    // At the end of the screen the run stops.
    m.GotoXY(80, 25);
    // Only one cell is left for the ten characters, and the rest are dropped: they neither scroll
    // the screen nor start again at the top.
    m.WriteCharAttr('!', 0x07, 10);
    EXPECT_EQ(m.CellChar(80, 25), '!');
    EXPECT_EQ(m.CellChar(1, 1), ' ');
}

// The status line's text written as one run leaves the same cells and
// cursor as one BIOS write per character, each followed by a move one
// column on that the window may refuse.
TEST(ScreenModelTest, AttrRunEqualsOneBiosWriteAndMovePerCharacter) {
    // From column 78, "abcde" puts 'a' and 'b' on 78 and 79, and the rest fall on column 80, where
    // 'e' remains. In the window of columns 20 to 29, "narrow-window" starts at screen column 26,
    // and from the fourth letter on column 29 is overwritten until 'w' is left.
    const WindowedText cases[] = {
        {"nothing", 1, 1, 80, 25, 10, 1, ""},
        {"a whole status row", 1, 1, 80, 25, 1, 1, std::string(80, 'r')},
        {"a run inside the row", 1, 1, 80, 25, 56, 1, "ANN LEE"},
        {"a run longer than the row overwrites column 80", 1, 1, 80, 25, 78, 5, "abcde"},
        {"a run that ends on column 79", 1, 3, 80, 25, 75, 2, "12345"},
        {"a run that fills the row exactly", 1, 3, 80, 25, 76, 2, "12345"},
        {"a narrow window refuses the moves past its edge", 20, 5, 29, 9, 7, 2, "narrow-window"},
        {"a window off the left edge", 41, 10, 80, 25, 38, 16, "xyzw"},
        {"a one-column window", 10, 10, 10, 12, 1, 3, "abcdef"},
        {"the last cell of the screen", 1, 1, 80, 25, 80, 25, "end"},
    };
    for (const WindowedText& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel run(25), each(25);
        for (ScreenModel* m : {&run, &each}) PlaceInWindow(*m, c);
        run.WriteAttrRun(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size(), 0x1F);
        // The wanted column is counted apart from the cursor, because a refused move leaves the
        // cursor behind while the count goes on. It stops at 80, so further characters overwrite
        // the cell where the cursor stands.
        int x = each.WhereX();
        const int y = each.WhereY();
        for (char ch : c.text) {
            each.WriteCharAttr(static_cast<unsigned char>(ch), 0x1F, 1);
            if (x < ScreenModel::Columns) each.GotoXY(++x, y);
        }
        // Compares the memory past the shown rows too, so a run that passes the last cell of the
        // screen would be noticed.
        EXPECT_EQ(std::vector<std::uint8_t>(run.Video(), run.Video() + ScreenModel::VideoBytes),
                  std::vector<std::uint8_t>(each.Video(), each.Video() + ScreenModel::VideoBytes));
        EXPECT_EQ(run.CursorX(), each.CursorX());
        EXPECT_EQ(run.CursorY(), each.CursorY());
    }
}

TEST(ScreenModelTest, CellsAreVideoMemoryBytes) {
    ScreenModel m(25);
    m.GotoXY(3, 2);
    m.SetTextAttr(0x3B);
    m.Write('Q');
    const std::uint8_t* v = m.Video();
    EXPECT_EQ(v[(1 * 80 + 2) * 2], 'Q');
    EXPECT_EQ(v[(1 * 80 + 2) * 2 + 1], 0x3B);
    // Places outside the screen read as 0, which cannot be mistaken for a blank cell, since that
    // holds a space.
    EXPECT_EQ(m.CellChar(0, 1), 0);
    EXPECT_EQ(m.CellChar(81, 1), 0);
    EXPECT_EQ(m.CellChar(1, 26), 0);
}

TEST(ScreenModelTest, TonesAreRecorded) {
    ScreenModel m(25);
    m.Sound(100);
    // Repeating the tone that is already sounding is not a new tone: 100, 100, silence and 440
    // count as 2.
    m.Sound(100);
    EXPECT_EQ(m.CurrentTone(), 100);
    m.NoSound();
    EXPECT_EQ(m.CurrentTone(), 0);
    m.Sound(440);
    EXPECT_EQ(m.ToneCount(), 2);
    m.Reset(25);
    EXPECT_EQ(m.ToneCount(), 0);
    EXPECT_EQ(m.CurrentTone(), 0);
}

TEST(TranscriptTest, KeepsWhatTheConsoleShowsAsLines) {
    struct Case {
        const char* name;
        std::string written;
        std::vector<std::string> lines;
    };
    // Controls move a column without erasing. After "abc" two backspaces lead back to the 'b',
    // which 'Z' replaces, giving "aZc". A line feed without a carriage return stays at column 3,
    // so "cd" gets two spaces in front. The closing CR LF adds no empty line.
    const std::vector<Case> cases = {
        {"lines", "one\r\ntwo\r\n", {"one", "two"}},
        {"unfinished last line", "one\r\ntwo", {"one", "two"}},
        {"carriage return overwrites", "abcdef\rXY\r\n", {"XYcdef"}},
        {"backspace moves back", "abc\b\bZ\r\n", {"aZc"}},
        {"line feed keeps the column", "ab\ncd\r\n", {"ab", "  cd"}},
        {"bell leaves nothing", "a\ab\r\n", {"ab"}},
        {"column 80 wraps", std::string(80, 'x') + "y", {std::string(80, 'x'), "y"}},
        {"trailing spaces trimmed", "a   \r\n", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        for (char ch : c.written) t.Write(static_cast<unsigned char>(ch));
        EXPECT_EQ(t.Lines(), c.lines);
    }
}

TEST(TranscriptTest, KeepsOnlyTheLastLines) {
    Transcript t;
    for (int i = 0; i < 120; ++i) {
        for (char ch : std::to_string(i)) t.Write(static_cast<unsigned char>(ch));
        t.Write('\r');
        t.Write('\n');
    }
    std::vector<std::string> lines = t.Lines();
    // Of the lines "0" to "119" the last 50 remain, so the oldest is "70". The empty line begun by
    // the final line feed takes no place among them.
    ASSERT_EQ(lines.size(), Transcript::MaxLines);
    EXPECT_EQ(lines.front(), "70");
    EXPECT_EQ(lines.back(), "119");
}

}  // namespace
