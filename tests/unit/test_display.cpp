// Display files: which variant a name resolves to, how a file's bytes reach
// the caller, page pausing inside a file and the end steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/output/display.h"
#include "kit/session/globals.h"
#include "tests/unit/input_session.h"

namespace {

namespace fs = std::filesystem;

const std::string MoreText = "More (Y/n/ns)? ";

class DisplayFiles : public InputSession {
protected:
    void SetUp() override { Start(At(10, 0, 0), true); }

    // Files in a folder of their own, named the way the kit names them.
    std::string folder;
    void Folder(const std::string& name) {
        folder = tree.door + "/" + name;
        fs::create_directories(folder);
    }
    Str255 Name(const std::string& file) const { return Str255(folder + "\\" + file); }
    void File(const std::string& file, const std::string& content) { tree.WriteFile(folder + "/" + file, content); }
    void Fresh() {
        Session->PagePause = 0;
        Session->LinesShown = 1;
        Session->AbortDisplay = 0;
        Received();
    }
};

TEST_F(DisplayFiles, VariantForTheCaller) {
    struct Case {
        const char* name;
        const char* emulation;
        std::vector<const char*> files;
        const char* display;  // what ShowDisplayFile opens
        const char* plain;    // what ShowPlainFile opens
        bool shown;
    } cases[] = {
        {"MENU", "ANS", {"MENU.PCB", "MENU.ANS"}, "MENU.PCB", "MENU.PCB", true},
        {"MENU", "ANS", {"MENU.ANS"}, "MENU.ANS", "MENU.ANS", true},
        {"MENU", "ASC", {"MENU.ASC", "MENU.ANS"}, "MENU.ASC", "MENU.ASC", true},
        {"MENU", "ASC", {"MENU.ANS"}, "MENU.ASC", "MENU.ASC", false},
        {"MENU", "ASC", {"MENU.PCB"}, "MENU.PCB", "MENU.PCB", true},
        {"MENU.TXT", "ANS", {"MENU.TXT", "MENU.TXT.PCB"}, "MENU.TXT", "MENU.TXT", true},
        {"NEWSALL", "ANS", {"NEWSALL.PCB", "NEWSVIP.PCB"}, "NEWSVIP.PCB", "NEWSALL.PCB", true},
        {"NEWSALL", "ANS", {"NEWSALL.PCB"}, "NEWSALL.PCB", "NEWSALL.PCB", true},
        {"NEWSALL", "ANS", {"NEWSVIP.PCB"}, "NEWSVIP.PCB", "NEWSVIP.PCB", true},
        {"NEWSALL", "ANS", {"NEWSVIP.ASC"}, "NEWSVIP.ANS", "NEWSVIP.ANS", false},
        {"newsall", "ANS", {"newsVIP.ans"}, "newsVIP.ANS", "newsVIP.ANS", true},
        {"NEWSALL.PCB", "ANS", {"NEWSALL.PCB", "NEWSVIP.PCB"}, "NEWSALL.PCB", "NEWSALL.PCB", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.emulation + " case " + std::to_string(n));
        Folder("v" + std::to_string(n++));
        for (const char* f : c.files) File(f, "x");
        DoorInfo.Emulation.Set(c.emulation);
        EXPECT_EQ(ResolveDisplayName(Name(c.name), false).str(), folder + "\\" + c.display);
        EXPECT_EQ(ResolveDisplayName(Name(c.name), true).str(), folder + "\\" + c.plain);
        EXPECT_EQ(ShowDisplayFile(Name(c.name)), c.shown);
    }
}

TEST_F(DisplayFiles, BytesOfAFileReachTheCaller) {
    struct Case {
        const char* what;
        std::string content, received;
    } cases[] = {
        {"lines with CR LF", "one\r\ntwo\r\n", "one\n\rtwo\n\r"},
        {"no line end at the end", "one\r\ntwo", "one\n\rtwo"},
        {"empty first line is not shown", "\r\nfirst", "first"},
        {"empty line in the middle", "a\r\n\r\nb", "a\n\r\n\rb"},
        {"line feeds only make one line", "a\nb\nc\n", "abc"},
        {"a lone CR ends a line", "a\rb", "a\n\rb"},
        {"Ctrl-Z ends the file",
         "a\r\nb\x1a"
         "hidden\r\n",
         "a\n\rb"},
        {"Ctrl-Z first",
         "\x1a"
         "hidden",
         ""},
        {"empty file", "", ""},
        {"NUL bytes are characters", std::string("a\0b\r\n", 5), std::string("a\0b\n\r", 5)},
        {"macros and colour codes", "@USERNAME@ @X1Fhi", "ANN LEE \x1b[1;37;44mhi"},
        {"an ESC starts a new chunk and cuts a macro", "@USER\x1bNAME@", "@USER\x1bNAME@"},
        {"ANSI of the file's own", "\x1b[2J\x1b[1;1H@NAME", "\x1b[2J\x1b[1;1HANN LEE"},
        // A chunk is printed when it is full and one more byte comes, even
        // a line feed: the macro after it starts a chunk of its own.
        {"a line feed after 255 characters", std::string(254, 'a') + "@\n@NAME", std::string(254, 'a') + "@ANN LEE"},
        {"a line feed takes no place in a chunk", std::string(250, 'a') + "\n@NAME", std::string(250, 'a') + "ANN LEE"},
        {"an ESC after 254 characters", std::string(254, 'a') + "\x1b[m@NAME", std::string(254, 'a') + "\x1b[mANN LEE"},
    };
    Folder("bytes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File("F.PCB", c.content);
        Fresh();
        EXPECT_TRUE(ShowDisplayFile(Name("F")));
        EXPECT_EQ(Received(), c.received);
    }
}

// A line of 600 characters is printed in chunks of 255, 255 and 90: a macro
// inside a chunk is expanded, one that a chunk boundary cuts is not.
TEST_F(DisplayFiles, LongLinesAreCutInto255CharacterChunks) {
    std::string line(600, 'x');
    line.replace(250, 5, "@NAME");  // characters 251..255: the end of chunk 1
    line.replace(255, 5, "@NAME");  // 256..260: the start of chunk 2
    line.replace(507, 5, "@NAME");  // 508..512: across chunks 2 and 3
    Folder("long");
    File("LONG.PCB", line + "\r\n");
    Fresh();
    ShowDisplayFile(Name("LONG"));
    std::string expected = line;
    expected.replace(507, 5, "@NAME");
    expected.replace(255, 5, "ANN LEE");
    expected.replace(250, 5, "ANN LEE");
    EXPECT_EQ(Received(), expected + "\n\r");
}

TEST_F(DisplayFiles, MorePromptInsideAFile) {
    std::string content;
    for (int n = 1; n <= 50; ++n) content += "L" + std::to_string(n) + "\r\n";
    Folder("more");
    File("LIST.PCB", content);
    struct Case {
        const char* answer;
        int lastLine, prompts;
    } cases[] = {{"n\r", 23, 1}, {"ns\r", 50, 1}, {"\r\r", 50, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Fresh();
        Session->PagePause = 1;
        DoorInfo.PageLength = 24;
        Type(c.answer);
        EXPECT_TRUE(ShowDisplayFile(Name("LIST")));
        const std::string got = Received();
        int prompts = 0;
        for (std::size_t at = got.find(MoreText); at != std::string::npos; at = got.find(MoreText, at + 1)) ++prompts;
        EXPECT_EQ(prompts, c.prompts);
        const std::string last = "L" + std::to_string(c.lastLine) + "\n\r";
        EXPECT_NE(got.find(last), std::string::npos);
        EXPECT_EQ(got.find("L" + std::to_string(c.lastLine + 1) + "\n\r"), std::string::npos);
        EXPECT_FALSE(Session->AbortDisplay);
        EXPECT_TRUE(Session->PagePause) << "every display file turns page pausing back on";
    }
}

TEST_F(DisplayFiles, EndStepsAndStops) {
    Folder("end");
    File("TWO.PCB", "first\r\nsecond\r\n");

    Fresh();
    Session->LinesShown = 9;
    EXPECT_FALSE(ShowDisplayFile(Name("MISSING")));
    EXPECT_EQ(Received(), "");
    EXPECT_TRUE(Session->PagePause);
    EXPECT_EQ(Session->LinesShown, 1) << "page pausing was off";

    Session->LinesShown = 9;
    EXPECT_FALSE(ShowDisplayFile(Name("MISSING")));
    EXPECT_EQ(Session->LinesShown, 9) << "page pausing was on";

    Fresh();
    Session->DisplayFilesOff = 1;
    EXPECT_TRUE(ShowDisplayFile(Name("TWO")));
    EXPECT_TRUE(ShowPlainFile(Name("TWO")));
    EXPECT_EQ(Received(), "");
    Session->DisplayFilesOff = 0;

    // An "N" answered before the file stops it after its first line.
    Fresh();
    Session->AbortDisplay = 1;
    ShowDisplayFile(Name("TWO"));
    EXPECT_EQ(Received(), "first\n\r");
    EXPECT_FALSE(Session->AbortDisplay);
}

// The name lookup keeps what it found of a folder: a file that comes or
// goes between two listings is still found, or missed, at the next one,
// and so is a variant that comes in front of the one shown before, and a
// file that comes back with its name in another case.
TEST_F(DisplayFiles, FilesThatComeAndGoBetweenListings) {
    Folder("come");
    DoorInfo.Emulation.Set("ANS");
    // What the listing gives, without the plain listing's line end.
    const auto shown = [&](const char* name, bool plain) {
        Fresh();
        const bool opened = plain ? ShowPlainFile(Name(name)) : ShowDisplayFile(Name(name));
        std::string got = Received();
        if (plain && got.size() >= 2) got.resize(got.size() - 2);
        return opened ? got : std::string("(none)");
    };
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain file" : "display file");
        const std::string folderName = plain ? "plain" : "display";
        Folder("come/" + folderName);
        // Each step makes a file (or removes one, without content) and then
        // shows NEW: a variant in front wins, a name made again in another
        // case is found, and so is a case twin of one just removed.
        struct Step {
            const char* file;
            const char* content;
            const char* shown;
        };
        const Step steps[] = {
            {nullptr, nullptr, "(none)"}, {"NEW.ANS", "ans", "ans"},   {"NEW.PCB", "pcb", "pcb"},
            {"NEW.PCB", nullptr, "ans"},  {"NEW.ANS", nullptr, "(none)"}, {"new.ans", "again", "again"},
            {"NEW.PCB", "pcb", "pcb"},    {"NEW.PCB", nullptr, "again"}, {"New.Pcb", "twin", "twin"},
        };
        for (const Step& step : steps) {
            if (step.file && step.content) File(step.file, step.content);
            else if (step.file) fs::remove(folder + "/" + step.file);
            EXPECT_EQ(shown("NEW", plain), step.shown) << "after " << (step.file ? step.file : "nothing");
        }
    }
}

// A banner missing in both its variants from a quiet folder is answered
// with one look at that folder: whichever variant comes is shown at the
// next listing, and again once the folder is quiet with it.
TEST_F(DisplayFiles, MissingBannersOfAQuietFolderAreShownWhenTheyCome) {
    DoorInfo.Emulation.Set("ANS");
    const auto settle = [&] { ASSERT_TRUE(SetModifiedSecondsAgo(folder, 60)); };
    const auto shown = [&](bool plain) {
        Fresh();
        const bool opened = plain ? ShowPlainFile(Name("QUIET")) : ShowDisplayFile(Name("QUIET"));
        std::string got = Received();
        if (plain && got.size() >= 2) got.resize(got.size() - 2);
        return opened ? got : std::string("(none)");
    };
    for (const bool plain : {false, true}) {
        for (const char* file : {"QUIET.ANS", "QUIET.PCB", "quiet.ans"}) {
            SCOPED_TRACE(std::string(plain ? "plain file " : "display file ") + file);
            Folder(std::string("quiet/") + (plain ? "plain-" : "display-") + file);
            settle();
            for (int look = 0; look < 3; ++look) EXPECT_EQ(shown(plain), "(none)");
            File(file, "here");
            EXPECT_EQ(shown(plain), "here");
            settle();
            EXPECT_EQ(shown(plain), "here");
        }
    }
}

TEST_F(DisplayFiles, PlainFilesAreCopiedRaw) {
    Folder("plain");
    File("NOTIME.PCB", "@USERNAME@ @X1F\r\n" + std::string(300, 'p') +
                           "\r\nlast\nend\x1a"
                           "hidden");
    Fresh();
    Session->PagePause = 1;
    DoorInfo.PageLength = 2;
    EXPECT_TRUE(ShowPlainFile(Name("NOTIME")));
    EXPECT_EQ(Received(), "@USERNAME@ @X1F\n\r" + std::string(255, 'p') + "\n\rlast\n\rend\n\r");
    EXPECT_TRUE(Session->PagePause);
    EXPECT_FALSE(ShowPlainFile(Name("NONE")));
}

// The file is read a block at a time (16 KiB): a line end, an ESC, a line
// feed or a chunk's 255th character that falls on a block's edge is shown
// as anywhere else, in a display file and in a plain one (where a CR and
// the LF after it may lie in two blocks, and a lone CR is a character).
// Each sample follows a first line whose length moves the sample across
// the edge byte by byte; the caller gets the first line and then exactly
// what the sample alone gives.
TEST_F(DisplayFiles, BlockEdgesChangeNothing) {
    const std::string sample = "ab\x1b[1;31mcd\ne@NAME@f\r\n\x1b\x1b[0m\r\r\n\n" + std::string(256, 'y') +
                               "@X1Fz\r\nq\rr\r\n\x1a"
                               "hidden";
    Folder("blocks");
    File("S.PCB", sample);
    Fresh();
    ShowDisplayFile(Name("S"));
    const std::string alone = Received();
    ShowPlainFile(Name("S"));
    const std::string plainAlone = Received();
    constexpr std::size_t Block = 16 * 1024;
    for (std::size_t first = Block - sample.size() - 2; first + 2 <= Block; ++first) {
        SCOPED_TRACE("first line of " + std::to_string(first));
        File("F.PCB", std::string(first, 'a') + "\r\n" + sample);
        Fresh();
        ShowDisplayFile(Name("F"));
        EXPECT_EQ(Received(), std::string(first, 'a') + "\n\r" + alone);
        ShowPlainFile(Name("F"));
        EXPECT_EQ(Received(), std::string(std::min<std::size_t>(first, 255), 'a') + "\n\r" + plainAlone);
    }
}

// Megabytes of arbitrary bytes (no Ctrl-A or Ctrl-Z, which would wait for a
// key or end the file) are shown to the end.
TEST_F(DisplayFiles, LargeBinaryFileIsShownWhole) {
    std::mt19937 rng(42);
    std::string content(2 << 20, '\0');
    for (char& c : content) {
        unsigned char b = static_cast<unsigned char>(rng());
        if (b == 1 || b == 26) b = '.';
        c = static_cast<char>(b);
    }
    content += "\r\nTHE END";
    DoorInfo.LocalMode = 1;
    Folder("big");
    File("BIG.PCB", content);
    Fresh();
    EXPECT_TRUE(ShowDisplayFile(Name("BIG")));
    EXPECT_NE(LocalScreenText().find("THE END"), std::string::npos);
}

}  // namespace
