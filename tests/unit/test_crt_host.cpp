// The host side of the console: settings, screen dump, the report lines at
// the end, and the view on a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/crt/host.h"
#include "platform/crt/screen_dump.h"
#include "platform/crt/screen_model.h"
#include "platform/hw/pc.h"
#include "tests/support/bbs.h"

namespace {

// Checks how the console meets its host: the TAVERN_ environment settings, the dump file, the
// lines left on standard error, and the view on a terminal. The tests set the variables first,
// because CrtHostSetup reads them, and unset them afterwards since the environment belongs to the
// whole process. PtyView holds both ends of a pseudo-terminal and names the slave as the console;
// what the view draws is read from the master, and bytes written to the master arrive as typed
// keys. CrtHostRefresh draws the model, CrtHostInput takes in keys and does work that has come
// due, and CrtHostEnd closes the view.
struct EnvSetting {
    const char* name;
    const char* value;  // nullptr: unset
};

void SetEnv(const EnvSetting& e) {
    if (e.value) setenv(e.name, e.value, 1);
    else unsetenv(e.name);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are on disk.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(CrtHostTest, BadSettingsAreReportedInOneLine) {
    TempDir dir;
    struct Case {
        const char* console;
        const char* rows;
        std::string dump;
        bool stdioLine;
        const char* mentions;  // empty: accepted
    };
    // "none" is matched without regard to case, and an empty row setting counts as unset and gives
    // 25 rows. "tty" is refused when the stdioLine flag is true, while an unset console is
    // accepted with it. A dump path that cannot be written is reported at setup, not at the first
    // dump.
    const Case cases[] = {
        {"none", nullptr, "", false, ""},
        {"NONE", "50", "", false, ""},
        {nullptr, "43", "", true, ""},
        {"bogus", nullptr, "", false, "TAVERN_CONSOLE=bogus"},
        {"/nonexistent/tty9", nullptr, "", false, "TAVERN_CONSOLE=/nonexistent/tty9: cannot open"},
        {"/dev/null", nullptr, "", false, "TAVERN_CONSOLE=/dev/null: not a terminal"},
        {"tty", nullptr, "", true, "TAVERN_CONSOLE=tty"},
        {"none", "44", "", false, "TAVERN_SCREEN_ROWS=44"},
        {"none", "25x", "", false, "TAVERN_SCREEN_ROWS=25x"},
        {"none", "", "", false, ""},
        {"none", nullptr, dir.path + "/missing/dump.txt", false, "TAVERN_SCREEN_DUMP="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.console ? c.console : "(unset)") << " rows "
                                        << (c.rows ? c.rows : "(unset)") << " dump " << c.dump);
        SetEnv({"TAVERN_CONSOLE", c.console});
        SetEnv({"TAVERN_SCREEN_ROWS", c.rows});
        SetEnv({"TAVERN_SCREEN_DUMP", c.dump.empty() ? nullptr : c.dump.c_str()});
        std::string error;
        bool ok = CrtHostSetup(c.stdioLine, error);
        if (*c.mentions == '\0') {
            EXPECT_TRUE(ok) << error;
            // The accepted cases run without a view, so there is no descriptor to poll for keys.
            EXPECT_EQ(CrtInputFd(), -1);
            EXPECT_EQ(CrtScreenRows(), c.rows && *c.rows ? std::atoi(c.rows) : 25);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    unsetenv("TAVERN_CONSOLE");
    unsetenv("TAVERN_SCREEN_ROWS");
    unsetenv("TAVERN_SCREEN_DUMP");
}

TEST(CrtHostTest, ScreenDumpFormat) {
    ScreenModel m(25);
    m.GotoXY(1, 1);
    m.SetTextAttr(0x1E);
    // The model stores 0x01, 0x1B and 0 as ordinary cells, not as controls. The dump shows them as
    // glyphs, with a space for the zero, so six cells and 74 blanks make up the 80 columns.
    for (unsigned char c : {'H', '\x82', '\x01', '\x1b', '\xdb', '\0'}) m.Write(c);
    m.SetTextAttr(0x8F);
    m.GotoXY(80, 25);
    // Write would scroll the screen after filling the bottom-right cell; WriteCharAttr leaves the
    // screen and the cursor in place.
    m.WriteCharAttr('z', 0x8F, 1);
    m.GotoXY(7, 3);
    const std::string dump = FormatScreenDump(m);

    std::istringstream in(dump);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "cursor 7 3 rows 25");
    std::getline(in, line);
    EXPECT_EQ(line, "Hé☺←█ " + std::string(74, ' '));
    // Reads on and keeps the last line, which is row 25. The dump is one cursor line, 25 lines of
    // text and then 25 lines of attributes.
    for (int row = 2; row <= 25; ++row) std::getline(in, line);
    EXPECT_EQ(line, std::string(79, ' ') + "z");
    std::getline(in, line);
    EXPECT_EQ(
        line, "1E1E1E1E1E1E" + [] {
            std::string s;
            for (int i = 0; i < 74; ++i) s += "07";
            return s;
        }());
    for (int row = 2; row <= 25; ++row) std::getline(in, line);
    // Two hex digits for each of 80 cells make 160, so position 156 starts the last two cells: 07
    // for column 79 and 8F for column 80.
    EXPECT_EQ(line.size(), 160u);
    EXPECT_EQ(line.substr(156), "078F");
    EXPECT_FALSE(std::getline(in, line));
}

TEST(CrtHostTest, DumpReplacesTheFileWhole) {
    TempDir dir;
    const std::string path = dir.path + "/screen.txt";
    ASSERT_TRUE(WriteFileReplacing(path, std::string(5000, 'a')));
    // The second text is far shorter than the first, so any of the 5000 old bytes left in place
    // would show up in the comparison.
    ASSERT_TRUE(WriteFileReplacing(path, "short\n"));
    EXPECT_EQ(ReadAll(path), "short\n");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"screen.txt"});  // no temporary file left
    EXPECT_FALSE(WriteFileReplacing(dir.path + "/no/such/folder", "x"));
}

TEST(CrtHostTest, DumpFollowsTheModelOnRequest) {
    TempDir dir;
    const std::string path = dir.path + "/dump.txt";
    setenv("TAVERN_CONSOLE", "none", 1);
    setenv("TAVERN_SCREEN_DUMP", path.c_str(), 1);
    std::string error;
    ASSERT_TRUE(CrtHostSetup(false, error)) << error;
    // Setup has already written a first dump, before anything is printed and without a call to
    // CrtWriteDump.
    EXPECT_EQ(ReadAll(path).substr(0, 18), "cursor 1 1 rows 25");
    CrtWrite("ok");
    CrtWriteDump();
    EXPECT_EQ(ReadAll(path).substr(0, 22), "cursor 3 1 rows 25\nok ");
    unsetenv("TAVERN_SCREEN_DUMP");
    unsetenv("TAVERN_CONSOLE");
    // Sets the host up again without the variables, so that the tests after this one do not start
    // with its dump path.
    ASSERT_TRUE(CrtHostSetup(false, error));
}

TEST(CrtHostTest, LinesSinceTheLastResetGoToStandardErrorWithoutAView) {
    // The statement runs in a child process, so its settings and its exit do not touch the other
    // tests. _Exit skips the exit handlers, which leaves CrtHostEnd to write the lines. The mode
    // set drops "before the reset", the escape byte comes out as a glyph, and the unfinished last
    // line gets its newline.
    EXPECT_EXIT(
        {
            setenv("TAVERN_CONSOLE", "none", 1);
            std::string error;
            CrtHostSetup(false, error);
            CrtWriteLn("before the reset");
            CrtTextMode(ModeCO80, 25);
            CrtWriteLn("TAVERN UART doorkit Version 1.1Beta");
            CrtWriteLn("\xfe Set enviromentstring");
            CrtWrite("Runtime error 2: file not found: \x1b[2J");
            CrtHostEnd();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "^TAVERN UART doorkit Version 1.1Beta\n■ Set enviromentstring\nRuntime error 2: file not found: ←\\[2J\n$");
}

// The view on a pseudo-terminal, in this process: what reaches the terminal
// and what the terminal's keys become.
class PtyView : public testing::Test {
protected:
    void SetUp() override {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        char name[256];
        // openpty returns the slave's path in name, which becomes the console setting. The fixture
        // keeps its own slave descriptor open, so the master sees no hang-up when the console
        // closes its one.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
        setenv("TERM", "xterm", 1);
        setenv("TAVERN_CONSOLE", name, 1);
    }
    void TearDown() override {
        unsetenv("TAVERN_CONSOLE");
        close(master_);
        close(slave_);
    }
    // Waits up to waitMs for the first bytes, then reads until 50 ms pass in silence, so a draw
    // that arrives in pieces is returned whole. Without output in time the result is empty.
    std::string Drain(int waitMs) {
        std::string out;
        char buf[4096];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
            waitMs = 50;
        }
        return out;
    }
    int master_ = -1, slave_ = -1;
};

TEST_F(PtyView, ShowsGlyphsOnlyAndDecodesKeys) {
    CrtResetModel(25);
    std::string error;
    ASSERT_TRUE(CrtHostSetup(false, error)) << error;
    ASSERT_GE(CrtInputFd(), 0);
    CrtHostRefresh(true);  // the first draw clears the terminal
    // The first draw holds a real clear sequence, so it is thrown away; otherwise the search for
    // "\x1b[2J" below would find the view's own.
    Drain(200);

    // A caller's attempt to retitle or clear the sysop's terminal arrives
    // in the model as plain characters and leaves it as glyphs.
    CrtWrite(
        "\x1b]0;owned\x07\x1b[2J\x9b"
        "5n\x01");
    CrtHostRefresh(true);
    std::string shown = Drain(200);
    EXPECT_EQ(shown.find("\x1b]0;owned"), std::string::npos);
    EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos);
    // C2 9B is the UTF-8 form of U+009B, a control that terminals may take as the start of a
    // sequence. Byte 0x9B must leave as its code page glyph instead.
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(shown.find("←]0;owned"), std::string::npos);
    EXPECT_NE(shown.find("☺"), std::string::npos);

    // Nothing changed: nothing is drawn.
    CrtHostRefresh(true);
    EXPECT_EQ(Drain(100), "");
    EXPECT_EQ(CrtInputTimeoutMs(), -1);

    // A burst of output is drawn once the interval has passed.
    CrtWrite('y');
    CrtHostRefresh(false);
    for (int i = 0; i < 500; ++i) CrtWrite('x');
    CrtHostRefresh(false);
    // The burst is held back, so the timeout tells the caller when the draw is due. Sleeping 25 ms
    // passes the limit of 20, and CrtHostInput then draws although no key was typed; -1 afterwards
    // means that nothing is pending.
    int timeout = CrtInputTimeoutMs();
    EXPECT_GE(timeout, 0);
    EXPECT_LE(timeout, 20);
    usleep(25000);
    CrtHostInput();
    EXPECT_NE(Drain(200).find("xxxxxxxx"), std::string::npos);
    EXPECT_EQ(CrtInputTimeoutMs(), -1);

    // Blanked, the screen shows nothing of the model; unblanked, all again.
    Registers off;
    off.ax = 0x1201;
    off.bx = 0x0036;
    VideoBiosInterrupt(off);
    CrtHostRefresh(true);
    EXPECT_EQ(Drain(200).find("owned"), std::string::npos);
    Registers on;
    on.ax = 0x1200;
    on.bx = 0x0036;
    VideoBiosInterrupt(on);
    CrtHostRefresh(true);
    EXPECT_NE(Drain(200).find("owned"), std::string::npos);

    // Keys typed on the terminal.
    const std::string typed = "\x1bOP\x1b[15;5~\x1bqa\xc3\xa9\r";
    ASSERT_EQ(write(master_, typed.data(), typed.size()), ssize_t(typed.size()));
    pollfd p{CrtInputFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    // poll returns at the first bytes; the pause lets the rest arrive, so that no escape sequence
    // is read in halves.
    usleep(20000);
    CrtHostInput();
    // In order: F1, Ctrl-F5 and Alt-Q, each a zero and a scan code, then 'a', the two UTF-8 bytes
    // of é joined into the single byte 0x82, and Enter.
    const unsigned char expected[] = {0, 0x3B, 0, 0x62, 0, 0x10, 'a', 0x82, 0x0D};
    for (unsigned char k : expected) {
        ASSERT_TRUE(CrtKeyPressed());
        EXPECT_EQ(CrtReadKey(), k);
    }
    EXPECT_FALSE(CrtKeyPressed());

    // A lone Esc comes after the timeout.
    ASSERT_EQ(write(master_, "\x1b", 1), 1);
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    // Esc may be the start of a longer sequence, so it is held at first and a timeout of at most
    // 30 ms is set. The call after 40 ms finds nothing following and delivers it as a key.
    CrtHostInput();
    int wait = CrtInputTimeoutMs();
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 30);
    usleep(40000);
    CrtHostInput();
    ASSERT_TRUE(CrtKeyPressed());
    EXPECT_EQ(CrtReadKey(), 0x1B);

    // At the end the terminal is given back and the lines stay readable.
    CrtTextMode(ModeCO80, 25);
    CrtWriteLn("\xfe closing report");
    // Ending the view writes the lines since the last mode set to the terminal and gives up the
    // input descriptor.
    CrtHostEnd();
    EXPECT_NE(Drain(300).find("■ closing report"), std::string::npos);
    EXPECT_EQ(CrtInputFd(), -1);
}

}  // namespace
