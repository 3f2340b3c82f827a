// The record tool as a sysop runs it: text in, record file out, and back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kit/session/records.h"
#include "tests/support/bbs.h"

namespace fs = std::filesystem;

namespace {

// The code starts at -1, which neither an exit status (0 to 255) nor Run's 128 plus signal can
// give, so a result that was never filled in stands apart.
struct Result {
    int code = -1;
    std::string out, err;
};

// Binary mode keeps CR LF and NUL bytes as they are. A file that cannot be opened reads as an
// empty string, so callers check the exit code or the size as well.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of the statement, so the content is on file before a
// child process starts to read it. Old content is replaced.
void Spit(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Run starts the real binary and collects what it did; Write and ExpectRoundTrip build on it.
// googletest makes a new fixture object for each test, so the fixed file names below are shared
// only by the runs within one test.
class Tavrec : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) const { return dir.path + "/" + name; }

    // Runs the tool with input on standard input; output and errors are
    // gathered through files, so nothing can block.
    Result Run(std::vector<std::string> args, const std::string& input = "") {
        std::string in = Path(".in"), out = Path(".out"), err = Path(".err");
        // The whole input is on file before the fork. With no input the file is empty, and the
        // tool meets end of file at once instead of waiting on the terminal.
        Spit(in, input);
        pid_t pid = fork();
        if (pid == 0) {
            // O_TRUNC matters because the next Run in the same test reuses these files: without
            // it, a shorter output would keep the tail of the previous one.
            int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                          open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            for (int i = 0; i < 3; ++i) dup2(fds[i], i);
            // argv[0] points into this string, so it has to stay alive until execv.
            std::string binary = OLM_BINARY_DIR "/tavrec";
            std::vector<char*> argv{binary.data()};
            // args was taken by value, which gives the writable char pointers execv asks for
            // without touching the caller's strings.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream buffers the
            // child copied from the test process, which exit would run and flush a second time.
            // 127 is the shell's code for a command that was not found.
            _exit(127);
        }
        int status = 0;
        // The output files are read only after the child has ended, so they are complete.
        waitpid(pid, &status, 0);
        Result r;
        // A tool killed by signal 11 gives 139, which no test here can mistake for the expected 0,
        // 1 or 2.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    // Writes FILE from text and fails the test when the tool complains.
    std::string Write(const std::string& kind, const std::string& text) {
        // A second Write of the same kind replaces this file; the bytes returned earlier are a
        // copy and stay valid.
        std::string file = Path(kind + ".bin");
        Result r = Run({"write", kind, file}, text);
        // An ASSERT macro needs a function returning void, so a failure is recorded here and the
        // test goes on with whatever bytes there are.
        EXPECT_EQ(r.code, 0) << r.err;
        return Slurp(file);
    }

    // read, then write what read printed: the same bytes.
    void ExpectRoundTrip(const std::string& kind, const std::string& bytes) {
        std::string file = Path("orig.bin"), copy = Path("copy.bin");
        Spit(file, bytes);
        Result r = Run({"read", kind, file});
        // ASSERT leaves only this helper, not the test that called it, so the round trips after a
        // failed one still run.
        ASSERT_EQ(r.code, 0) << r.err;
        Result w = Run({"write", kind, copy}, r.out);
        ASSERT_EQ(w.code, 0) << w.err << "\n" << r.out;
        // The comparison sits inside EXPECT_TRUE so that a failure prints the readable listing
        // rather than two binary strings.
        EXPECT_TRUE(Slurp(copy) == bytes) << kind << " of " << bytes.size() << " bytes\n" << r.out;
    }
};

// Lays the file's bytes straight over the record type, so it relies on the struct having the same
// layout as the file. A wrong size fails the test, and the copy stops at the smaller of the two
// sizes so that neither side is overrun.
template <typename R>
R AsRecord(const std::string& bytes) {
    R r;
    EXPECT_EQ(bytes.size(), sizeof r);
    std::memcpy(static_cast<void*>(&r), bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

TEST_F(Tavrec, ConfigFieldsLandAtTheirOffsets) {
    std::string bytes = Write("config",
                              "# a comment\n"
                              "\n"
                              "BoardName = The Tavern \xE2\x96\xA0\n"  // ■ is FEh
                              "  sysopname   =   Sam  \r\n"            // any case, blanks trimmed, CR LF
                              "TextDir = C:\\TAVERN\\TEXT\n"
                              "ComBaud = 38400\n"
                              "ComParity = E\n"
                              "BlankSeconds = -300\n"
                              "RingAlert = true\n"
                              "UseSxDoor = 1\n"
                              "KeyMacros[3] = \\x01pause\\\\x\n"
                              "ProtocolNames[2] = Ymodem\n"
                              "LanguageDirs[1] = C:\\LANG\n"
                              "NodeCount = 3\n"
                              "NodeCount = 4\n");  // the later line wins
    ASSERT_EQ(bytes.size(), 10000u);
    auto cfg = std::make_unique<ConfigRecord>(AsRecord<ConfigRecord>(bytes));
    EXPECT_EQ(cfg->BoardName.str(), "The Tavern \xFE");
    EXPECT_EQ(cfg->SysopName.str(), "Sam");
    EXPECT_EQ(cfg->TextDir.str(), "C:\\TAVERN\\TEXT");
    EXPECT_EQ(cfg->ComBaud, 38400);
    EXPECT_EQ(cfg->ComParity, 'E');
    EXPECT_EQ(cfg->BlankSeconds, -300);
    // RingAlert was given as "true" and UseSxDoor as "1"; both spellings store 1.
    EXPECT_EQ(cfg->RingAlert, 1);
    EXPECT_EQ(cfg->UseSxDoor, 1);
    // The text counts macros from 1, so KeyMacros[3] is element 2 here. The tool's own escapes are
    // undone too: \x01 becomes one byte and the doubled backslash a single one, leaving the x
    // after it as a plain letter.
    EXPECT_EQ(cfg->KeyMacros[2].str(), "\x01pause\\x");
    EXPECT_EQ(ProtocolName(*cfg, 2).str(), "Ymodem");
    EXPECT_EQ(LanguageDir(*cfg, 1).str(), "C:\\LANG");
    EXPECT_EQ(cfg->NodeCount, 4);
    // All 4669 bytes from offset 5331 to the end must be zero, so a field that strays into that
    // tail is caught.
    EXPECT_EQ(std::count(bytes.begin() + 5331, bytes.end(), '\0'), 10000 - 5331);  // unset is zero
}

TEST_F(Tavrec, DoorInfoNodeAndStrings) {
    auto info = AsRecord<DoorInfoRecord>(Write("doorinfo",
                                               "UserName = ANN LEE\n"
                                               "UploadBytes = 1536000.5\n"
                                               "Field384 = 4294967295\n"
                                               "ConfNumber = -2\n"
                                               "LogonTime = 10:00:00\n"
                                               "LocalMode = false\n"));
    EXPECT_EQ(info.UserName.str(), "ANN LEE");
    // A half has an exact binary form, so plain equality is enough.
    EXPECT_EQ(info.UploadBytes, 1536000.5);
    // 2^32 - 1 would not survive a detour through a signed 32-bit number.
    EXPECT_EQ(info.Field384, 4294967295u);
    EXPECT_EQ(info.ConfNumber, -2);
    EXPECT_EQ(info.LogonTime.str(), "10:00:00");

    auto node = AsRecord<NodeStatusRecord>(Write("node", "Status = 17\nConference[1] = 255\nActivity = x\n"));
    EXPECT_EQ(node.Status, 17);
    // Unlike KeyMacros, Conference counts from 0 in the text as well, so the index is the same on
    // both sides.
    EXPECT_EQ(node.Conference[1], 255);
    EXPECT_EQ(node.Activity.str(), "x");

    // Records sets the length of the table, and a numeric name picks a text, counted from 1: text
    // 2 starts at (2 - 1) * 256 = 256.
    std::string strings = Write("strings", "Records = 3\n2 = Press a key\n");
    ASSERT_EQ(strings.size(), 3u * 256);
    // Each record opens with a length byte; 0Bh is 11, the length of "Press a key", hence 12 bytes
    // compared.
    EXPECT_EQ(strings.substr(256, 12), std::string("\x0BPress a key"));
    EXPECT_EQ(Write("strings", "200 = last\n").size(), 200u * 256);
    // Size cuts the configuration short: 5000 bytes in place of the usual 10000.
    EXPECT_EQ(Write("config", "Size = 5000\nBoardName = short\n").size(), 5000u);
}

TEST_F(Tavrec, ReadThenWriteGivesTheSameBytes) {
    // Files written by the tool and files of arbitrary bytes (unused
    // fields set, characters past a text's length, length bytes larger than
    // their field) all come back exactly.
    std::string made = Write("config",
                             "BoardName = a\\\\b\\x5C\\x01 x \nKeyMacros[20] = \\x20lead\n"
                             "NodeCount = 1\n");
    ExpectRoundTrip("config", made);

    // The fixed seed yields the same bytes on every run, so a failure can be repeated. The calls
    // below draw from one generator in turn, so adding or moving one changes the data of those
    // after it.
    std::mt19937 rng(437);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    ExpectRoundTrip("config", noise(10000));
    ExpectRoundTrip("doorinfo", noise(1453));
    ExpectRoundTrip("node", noise(106));
    ExpectRoundTrip("strings", noise(200 * 256));
    ExpectRoundTrip("strings", noise(170 * 256 + 17));  // a table cut inside a record
    ExpectRoundTrip("config", noise(4000));             // a short configuration
    ExpectRoundTrip("node", noise(300));                // a record with bytes after it
    // An empty table must come back empty, not filled up to the full 200 texts.
    ExpectRoundTrip("strings", "");
}

TEST_F(Tavrec, ReadPrintsEveryField) {
    std::string file = Path("NODE.2");
    ASSERT_EQ(Run({"write", "node", file}, "UserName = RITA\nStatus = 26\n").code, 0);
    Result r = Run({"read", "node", file});
    ASSERT_EQ(r.code, 0);
    // The output is compared whole, so the order of the fields, the heading and the missing blank
    // after "=" for an empty text are all fixed here. A field added to the node record has to be
    // added to this list.
    EXPECT_EQ(r.out,
              "# tavrec node: node status NODE.<n>, 106 bytes\n"
              "UserName = RITA\n"
              "UserLocation =\n"
              "Field62 = 0\n"
              "Baud = 0\n"
              "WhoFlag = 0\n"
              "Status = 26\n"
              "Activity =\n"
              "SecondsLeft = 0\n"
              "Field97 = 0\n"
              "Conference[0] = 0\n"
              "Conference[1] = 0\n"
              "Conference[2] = 0\n"
              "Conference[3] = 0\n"
              "NodeOff = 0\n");
}

TEST_F(Tavrec, BadTextIsReportedAndNothingIsWritten) {
    // One character more than the 30 that BoardName holds.
    std::string longText(31, 'a');
    struct Case {
        const char* kind;
        std::string text;
        std::string message;
    } cases[] = {
        {"config", "BoardName = x\nColour = 3\n", "tavrec: line 2: field Colour: no such field in a config record"},
        {"config", "NodeCount = 300\n", "tavrec: line 1: field NodeCount: 300 is out of range 0..255"},
        {"config", "NodeCount = -1\n", "tavrec: line 1: field NodeCount: -1 is out of range 0..255"},
        {"config", "ComBaud = fast\n", "tavrec: line 1: field ComBaud: fast is not a number"},
        {"config", "ComBaud = 2147483648\n",
         "tavrec: line 1: field ComBaud: 2147483648 is out of range -2147483648..2147483647"},
        {"config", "ComBaud =\n", "tavrec: line 1: field ComBaud: no value given"},
        {"config", "BoardName = " + longText + "\n",
         "tavrec: line 1: field BoardName: text of 31 characters does not fit in 30"},
        {"config", "ComParity = NO\n", "tavrec: line 1: field ComParity: text of 2 characters does not fit in 1"},
        {"config", "\n# c\nno equals sign\n", "tavrec: line 3: expected Name = value"},
        {"config", "= 5\n", "tavrec: line 1: no field name before \"=\""},
        {"config", "KeyMacros[21] = a\n",
         "tavrec: line 1: field KeyMacros[21]: no such entry (KeyMacros[1] to KeyMacros[20])"},
        {"config", "SysopName = 5 \xE2\x82\xAC\n",
         "tavrec: line 1: field SysopName: character U+20AC has no code page 437 form"},
        {"config", "SysopName = \xC3(\n", "tavrec: line 1: field SysopName: malformed UTF-8"},
        {"config", "Size = 100\nBoardName = x\nTextDir = y\n",
         "tavrec: line 3: field TextDir: lies beyond the end of the file (Size = 100)"},
        {"config", "Raw[9999] = 01 02\n",
         "tavrec: line 1: field Raw[9999]: runs past the end of the file (Size = 10000)"},
        {"config", "Raw[0] = 1\n", "tavrec: line 1: field Raw[0]: expected hex bytes such as 0D 0A"},
        {"doorinfo", "UploadBytes = 1,5\n", "tavrec: line 1: field UploadBytes: 1,5 is not a number"},
        {"doorinfo", "Records = 3\n", "tavrec: line 1: field Records: no such field in a doorinfo record"},
        {"node", "Conference[4] = 1\n",
         "tavrec: line 1: field Conference[4]: no such entry (Conference[0] to Conference[3])"},
        {"strings", "201 = x\n", "tavrec: line 1: field 201: no such text (texts are numbered 1 to 200)"},
        {"strings", "Records = 201\n", "tavrec: line 1: field Records: 201 is out of range 0..200"},
        {"strings", "Records = 3\n4 = x\n", "tavrec: line 2: field 4: lies beyond the end of the file (Records = 3)"},
    };
    std::string existing = Path("EXISTING");
    Spit(existing, "old content");
    for (const Case& c : cases) {
        std::string fresh = Path("FRESH");
        Result r = Run({"write", c.kind, fresh}, c.text);
        EXPECT_EQ(r.code, 1) << c.text;
        // The whole error output must be this one line, so a usage text or a second complaint
        // would fail the case.
        EXPECT_EQ(r.err, c.message + "\n") << c.text;
        EXPECT_FALSE(fs::exists(fresh)) << c.text;
        // The same bad text again, now aimed at a file that exists: it must keep its old content
        // rather than be emptied or half written.
        Result again = Run({"write", c.kind, existing}, c.text);
        EXPECT_EQ(again.code, 1);
        EXPECT_EQ(Slurp(existing), "old content") << c.text;
    }
    // No temporary file is left behind either.
    std::size_t files = 0;
    // The names this test makes itself, such as .in and EXISTING, do not contain "tavrec", so they
    // are not counted.
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().filename().string().find("tavrec") != std::string::npos) ++files;
    EXPECT_EQ(files, 0u);
}

TEST_F(Tavrec, CommandLine) {
    Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("tavrec write KIND FILE"), std::string::npos);

    // Code 2 means the command line was wrong; code 1 means it was understood but the work failed,
    // here on a path that does not exist.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string firstLine;
    } cases[] = {
        {{}, 2, "tavrec: missing command or kind"},
        {{"write", "menu", "X"}, 2, "tavrec: unknown kind menu"},
        {{"copy", "node", "X"}, 2, "tavrec: unknown command copy"},
        {{"read", "node"}, 2, "tavrec: wrong number of arguments for read"},
        {{"read", "node", Path("NOPE")}, 1, "tavrec: " + Path("NOPE") + ": No such file or directory"},
        {{"write", "node", Path("NODIR/NODE.1")}, 1, "tavrec: " + Path("NODIR/NODE.1") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        // Only the first line is compared, so more text may follow it. Without a line break, find
        // gives npos and substr takes everything.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    }

    // The text may also come from a file; a template lists every field.
    Spit(Path("node.txt"), "Status = 6\n");
    // Standard input is empty in this run, so the 6 can only have come from node.txt.
    ASSERT_EQ(Run({"write", "node", Path("N"), Path("node.txt")}).code, 0);
    EXPECT_EQ(AsRecord<NodeStatusRecord>(Slurp(Path("N"))).Status, 6);
    Result t = Run({"template", "doorinfo"});
    EXPECT_EQ(t.code, 0);
    // The line breaks on both sides pin the match to a whole line, so a longer name or value would
    // not pass.
    EXPECT_NE(t.out.find("\nField1114 = 0\n"), std::string::npos);
}

}  // namespace
