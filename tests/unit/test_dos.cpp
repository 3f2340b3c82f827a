// The DOS layer on the host: names, files, search, runtime errors, clock
// and exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/util/text.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "tests/support/bbs.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a test can name a deep path without setting it up. Opening the
// stream truncates an existing file, so a second call on the same path replaces the content. The
// stream is a temporary and closes at the end of its statement, so the bytes are with the host
// before the caller goes on.
void Touch(const std::string& path, const std::string& content = "") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Reads in binary so that a CR LF arrives as two bytes and line ends can be compared exactly. A
// file that can't be opened reads as an empty string here, without an error.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied before the change, since the pointer from getenv may not outlive a
    // setenv of the same name. A null value removes the variable, which is not the same as setting
    // it to nothing.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::make_unique<std::string>(old);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Null means the variable did not exist before, so the destructor removes it again instead of
    // leaving an empty one behind.
    std::unique_ptr<std::string> old_;
};

// A drive C: with a small BBS tree on it.
class DosTree : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in the order they are declared: the path needs dir, and drive needs the
    // path. Moving drive above this line would pass it a string not yet built. On the way out the
    // variables are restored before dir is destroyed.
    std::string c = dir.path + "/C";
    ScopedEnv drive{"TAVERN_DRIVE_C", c.c_str()};
    // Removes a D: setting that the developer's own environment may hold, because the cases below
    // expect D: to be missing.
    ScopedEnv noDrive{"TAVERN_DRIVE_D", nullptr};

    // The host names differ in case on purpose: TAVERN is upper case and text/strs0.7 is lower, so
    // a lookup must match both. The dot file and the folder DIR.X are there to be passed over by
    // searches. TAVERN itself holds just folders, which is why a search for *.* in it finds
    // nothing.
    void SetUp() override {
        Touch(c + "/TAVERN/SYSTEM/NODE.1", "node");
        Touch(c + "/TAVERN/text/strs0.7", "strings");
        Touch(c + "/TAVERN/SYSTEM/BBS1.DAT");
        Touch(c + "/TAVERN/SYSTEM/.hidden");
        Touch(c + "/TAVERN/SYSTEM/README");
        fs::create_directories(c + "/TAVERN/SYSTEM/DIR.X");
    }
    // Joins the parts without any lookup or change of case, so rel must be spelled as the host
    // spells it. That makes the result fit as the expected value for a lookup.
    std::string Host(const char* rel) const { return c + "/" + rel; }
};

// The place of the missing part decides the answer. With NODE.9 the last part is missing, which is
// file not found for reading, but for creating it gives a path with the name spelled as the caller
// typed it. With NOPE\NODE.1 a folder is missing, which is path not found in both modes. A file
// used as a folder, as in NODE.1\X, counts as a missing path too. Creating over an existing name
// takes the host's spelling: node.1 gives NODE.1.
TEST_F(DosTree, HostPathMapsDrivesCaseAndMissingParts) {
    struct Case {
        std::string name;
        bool forCreate;
        int err;
        std::string host;  // expected path when err is 0
    } cases[] = {
        {"C:\\TAVERN\\SYSTEM\\NODE.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"c:/tavern/system/node.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"C:\\TAVERN\\TEXT\\STRS0.7", false, DosOk, Host("TAVERN/text/strs0.7")},
        {"C:\\TAVERN\\\\SYSTEM\\.\\NODE.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"C:\\TAVERN\\SYSTEM\\", false, DosOk, Host("TAVERN/SYSTEM")},
        {"C:\\TAVERN\\SYSTEM\\NODE.9", false, DosFileNotFound, ""},
        {"C:\\TAVERN\\NOPE\\NODE.1", false, DosPathNotFound, ""},
        {"C:\\TAVERN\\SYSTEM\\NODE.1\\X", false, DosPathNotFound, ""},
        {"D:\\TAVERN\\SYSTEM\\NODE.1", false, DosPathNotFound, ""},
        {"", false, DosFileNotFound, ""},
        {"C:\\TAVERN\\SYSTEM\\SxPage.3", true, DosOk, Host("TAVERN/SYSTEM/SxPage.3")},
        {"C:\\TAVERN\\system\\node.1", true, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"C:\\TAVERN\\NOPE\\SXPAGE.3", true, DosPathNotFound, ""},
        {c + "/TAVERN/SYSTEM/node.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {c + "\\tavern\\text\\STRS0.7", false, DosOk, Host("TAVERN/text/strs0.7")},
        // ".." goes up a folder, and at the root of a drive stays there.
        {"C:\\TAVERN\\SYSTEM\\..\\TEXT\\STRS0.7", false, DosOk, Host("TAVERN/text/strs0.7")},
        {"C:\\..\\TAVERN\\SYSTEM\\NODE.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"C:\\TAVERN\\..\\..\\..\\TAVERN\\SYSTEM\\NODE.1", false, DosOk, Host("TAVERN/SYSTEM/NODE.1")},
        {"C:\\..\\ELSEWHERE.TXT", true, DosOk, Host("ELSEWHERE.TXT")},
    };
    for (const Case& k : cases) {
        std::string host = "unchanged";
        EXPECT_EQ(DosHostPath(k.name, host, k.forCreate), k.err) << k.name;
        // After an error the contents of host are not compared, so a caller can't rely on what a
        // failed lookup leaves there.
        if (k.err == DosOk) {
            EXPECT_EQ(host, k.host) << k.name;
        }
    }
}

TEST_F(DosTree, RelativeNamesStartAtTheCurrentFolder) {
    // The current folder belongs to the whole process. Both lookups run first and the folder is
    // put back before the results are checked, so later tests start where they expect to.
    std::string old = fs::current_path();
    fs::current_path(c + "/TAVERN");
    std::string host;
    int err = DosHostPath("system\\node.1", host, false);
    int err2 = DosHostPath("..\\TAVERN\\SYSTEM\\NODE.1", host, false);
    fs::current_path(old);
    EXPECT_EQ(err, DosOk);
    EXPECT_EQ(err2, DosOk);
    // This is the path of the second lookup, which replaced the first. It stays relative and keeps
    // its leading "..", while the parts after it get the host's spelling.
    EXPECT_EQ(host, "../TAVERN/SYSTEM/NODE.1");
}

TEST_F(DosTree, DriveSetupReportsBadDriveSettings) {
    std::string error;
    // The good setup is checked first, with C: on an existing folder and D: unset: a drive without
    // a setting is no error. Each bad setting below then lives in its own block, so it is gone
    // before the next is tried and an error can be tied to one variable.
    EXPECT_TRUE(DosDriveSetup(error));
    {
        ScopedEnv bad("TAVERN_DRIVE_E", "");
        EXPECT_FALSE(DosDriveSetup(error));
        EXPECT_NE(error.find("TAVERN_DRIVE_E"), std::string::npos) << error;
    }
    {
        std::string missing = dir.path + "/nowhere";
        ScopedEnv bad("TAVERN_DRIVE_F", missing.c_str());
        EXPECT_FALSE(DosDriveSetup(error));
        EXPECT_EQ(error, "TAVERN_DRIVE_F=" + missing + " is not an existing folder");
    }
    {
        // The path exists but is a file, so a check for mere existence would let this setting
        // through.
        std::string file = Host("TAVERN/SYSTEM/NODE.1");
        ScopedEnv bad("TAVERN_DRIVE_G", file.c_str());
        EXPECT_FALSE(DosDriveSetup(error));
    }
}

TEST_F(DosTree, SearchFindsNormalFilesOnly) {
    struct Case {
        const char* pattern;
        bool found;
    } cases[] = {
        {"C:\\TAVERN\\SYSTEM\\NODE.*", true},
        {"C:\\TAVERN\\SYSTEM\\node.?", true},
        {"C:\\TAVERN\\SYSTEM\\*.dat", true},
        {"C:\\TAVERN\\SYSTEM\\BBS?.DAT", true},
        {"C:\\TAVERN\\SYSTEM\\BBS??.DAT", false},
        {"C:\\TAVERN\\SYSTEM\\NODE.1", true},
        {"c:\\tavern\\system\\bbs1.dat", true},
        {"C:\\TAVERN\\SYSTEM\\NODE.2", false},
        {"C:\\TAVERN\\SYSTEM\\.hid*", false},
        {"C:\\TAVERN\\SYSTEM\\.hidden", false},
        {"C:\\TAVERN\\SYSTEM\\*.X", false},
        {"C:\\TAVERN\\SYSTEM\\DIR.X", false},
        {"C:\\TAVERN\\SYSTEM\\README.*", true},
        {"C:\\TAVERN\\SYSTEM\\*.*", true},
        {"C:\\TAVERN\\*.*", false},
        {"C:\\TAVERN\\NOPE\\*.*", false},
        {"D:\\*.*", false},
        {"C:\\TAVERN\\SYSTEM\\", false},
        {"C:\\TAVERN\\SYSTEM\\*E*M*", true},
        {"C:\\TAVERN\\SYSTEM\\N*.1*", true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DosFindFirst(k.pattern), k.found) << k.pattern;
        // The same table is put to FileExists, so the two must agree on patterns as well as on
        // plain names.
        EXPECT_EQ(FileExists(Str255(k.pattern)), k.found) << k.pattern;
    }
}

// Reads all lines of content with the given buffer length.
std::vector<std::string> Lines(const std::string& path, const std::string& content, std::size_t maxLen) {
    Touch(path, content);
    DosFile f;
    EXPECT_EQ(DosOpenRead(f, path), DosOk);
    std::vector<std::string> lines;
    // The end is tested before each read, so a file that finishes with a line end gives no extra
    // empty line after it.
    while (!DosEof(f)) {
        std::string line;
        EXPECT_EQ(DosReadLine(f, line, maxLen), DosOk);
        lines.push_back(line);
    }
    std::string after = "x";
    // Starting from "x" shows that the read clears the string at the end of the file and does not
    // leave the old text in it.
    EXPECT_EQ(DosReadLine(f, after, maxLen), DosOk);  // at the end: an empty line, no error
    EXPECT_EQ(after, "");
    return lines;
}

// A CR is dropped before a LF or at the very end of the file, as in "last\r", but kept inside a
// line, as in "thr\ree". A line longer than maxLen is cut and its rest is skipped up to the line
// end: with 4, "longlonglong" gives "long" and the next read starts at "last". The cut counts the
// CR as a character, so "thr\ree" becomes "thr\r".
TEST_F(DosTree, LinesEndAtCrLfOrLf) {
    std::string path = dir.path + "/lines.txt";
    std::string content = "one\r\ntwo\nthr\ree\r\n\r\nlonglonglong\r\nlast\r";
    using V = std::vector<std::string>;
    EXPECT_EQ(Lines(path, content, 255), (V{"one", "two", "thr\ree", "", "longlonglong", "last"}));
    EXPECT_EQ(Lines(path, content, 4), (V{"one", "two", "thr\r", "", "long", "last"}));
    EXPECT_EQ(Lines(path, "no end", 255), (V{"no end"}));
    EXPECT_EQ(Lines(path, "", 255), V{});

    // A CR LF split by the end of the read buffer, and a line longer than
    // the buffer.
    std::string big(16383, 'a');
    // 16383 letters and the CR fill 16384 bytes exactly, which leaves the LF as the first byte of
    // the next 16 KiB block.
    EXPECT_EQ(Lines(path, big + "\r\nnext\r\n", 20000), (V{big, "next"}));
    // Now the line is exactly as long as maxLen. The CR LF after it must still be taken with it,
    // or an empty line would come before "next".
    EXPECT_EQ(Lines(path, big + "\r\nnext\r\n", 16383), (V{big, "next"}));
    std::string huge(40000, 'b');
    // At 40000 bytes the skipped part runs across several blocks, so the search for the line end
    // has to go on through each refill.
    EXPECT_EQ(Lines(path, huge + "\r\nnext\r\n", 255), (V{huge.substr(0, 255), "next"}));
}

TEST_F(DosTree, RecordsBytesAndTheEnd) {
    std::string path = Host("REC.DAT");
    std::string content(150, 'r');
    content[0] = 'A';
    content[149] = 'Z';
    Touch(path, content);
    DosFile f;
    ASSERT_EQ(DosOpenRead(f, "C:\\rec.dat"), DosOk);
    unsigned char rec[100];
    EXPECT_EQ(DosReadRecord(f, rec, sizeof rec), DosOk);
    EXPECT_EQ(rec[0], 'A');
    // The first record took 100 of the 150 bytes, so 50 are left for the second. A record that
    // can't be filled is an error, not a short read.
    EXPECT_EQ(DosReadRecord(f, rec, sizeof rec), DosReadPastEnd);
    EXPECT_EQ(DosClose(f), DosOk);
    EXPECT_EQ(DosClose(f), DosFileNotOpen);

    ASSERT_EQ(DosOpenRead(f, "C:\\REC.DAT"), DosOk);
    unsigned char b = 0;
    // Peeking leaves the position alone: the read that follows returns the same 'A'.
    EXPECT_TRUE(DosPeekByte(f, b));
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(DosReadByte(f, b), DosOk);
    EXPECT_EQ(b, 'A');
    // One byte is read already, so 149 more reach the last one, the 'Z'. The end is reported as
    // soon as that byte is taken, before any read has failed.
    for (int i = 1; i < 150; ++i) ASSERT_EQ(DosReadByte(f, b), DosOk);
    EXPECT_EQ(b, 'Z');
    EXPECT_TRUE(DosEof(f));
    EXPECT_FALSE(DosPeekByte(f, b));
    EXPECT_EQ(DosReadByte(f, b), DosReadPastEnd);

    DosFile missing;
    EXPECT_EQ(DosOpenRead(missing, "C:\\NONE.DAT"), DosFileNotFound);
    EXPECT_FALSE(DosIsOpen(missing));
    // A folder is found by name but can't be opened as a file, which gives access denied and not
    // file not found. The failed opens leave the object closed, so the record read after them
    // answers that the file is not open.
    EXPECT_EQ(DosOpenRead(missing, "C:\\TAVERN\\SYSTEM"), DosAccessDenied);
    EXPECT_EQ(DosReadRecord(missing, rec, 1), DosFileNotOpen);
}

// The fuzz targets' held contents: read through the same file layer in
// place of the file's bytes, while finding the file stays the host's.
TEST_F(DosTree, HeldContentIsReadInPlaceOfTheFile) {
    Touch(Host("TAVERN/SYSTEM/EVENTS.1"), "on disk\r\n");
    DosHoldFileContent(Host("TAVERN/SYSTEM/EVENTS.1"), "held\r\nsecond");
    // EVENTS.2 does not exist on the host. Held bytes replace the content of a file that is found,
    // but they don't make a missing name appear.
    DosHoldFileContent(Host("TAVERN/SYSTEM/EVENTS.2"), "never read");
    using V = std::vector<std::string>;
    auto read = [](const char* name) {
        V lines;
        DosFile f;
        if (DosOpenRead(f, name) != DosOk) return V{"(not opened)"};
        EXPECT_TRUE(DosIsOpen(f));
        std::string line;
        while (!DosEof(f) && DosReadLine(f, line, 255) == DosOk) lines.push_back(line);
        EXPECT_EQ(DosClose(f), DosOk);
        EXPECT_EQ(DosClose(f), DosFileNotOpen);
        return lines;
    };
    // Bytes are held under the host path, and this name reaches them from another spelling, so the
    // lookup runs before the held content is chosen.
    EXPECT_EQ(read("C:\\tavern\\system\\events.1"), (V{"held", "second"}));
    EXPECT_EQ(read("C:\\TAVERN\\SYSTEM\\EVENTS.2"), V{"(not opened)"});
    DosHoldFileContent(Host("TAVERN/SYSTEM/EVENTS.1"), "");
    EXPECT_EQ(read("C:\\TAVERN\\SYSTEM\\EVENTS.1"), V{});

    // Writing goes to the host file.
    DosFile f;
    ASSERT_EQ(DosCreate(f, "C:\\TAVERN\\SYSTEM\\EVENTS.1"), DosOk);
    EXPECT_EQ(DosWriteLine(f, "written"), DosOk);
    EXPECT_EQ(DosClose(f), DosOk);
    std::ifstream in(Host("TAVERN/SYSTEM/EVENTS.1"));
    std::string onDisk;
    std::getline(in, onDisk);
    // getline splits at the LF and keeps the CR, so the "\r" here shows that the line was written
    // with CR LF.
    EXPECT_EQ(onDisk, "written\r");
}

// Every open and every existence test looks again: a file that changes,
// comes or goes between two of them (another node's file, or held bytes
// replaced) is seen as it is now, while a file already open keeps the bytes
// it was opened with.
TEST_F(DosTree, OpensSeeFilesAsTheyAreNow) {
    const std::string events = Host("TAVERN/SYSTEM/EVENTS.1");
    const std::string later = Host("TAVERN/SYSTEM/events.5");
    const char* laterDos = "C:\\TAVERN\\SYSTEM\\EVENTS.5";
    const std::string other = dir.path + "/OTHER";
    auto whole = [](const char* name) {
        DosFile f;
        if (DosOpenRead(f, name) != DosOk) return std::string("(not opened)");
        // The text is copied before the skip because it is a view of the file's buffer. Taking one
        // buffer as the whole file works for the short samples here, and the DosEof check below
        // confirms that nothing was left unread.
        std::string text(DosBuffered(f));
        DosSkip(f, text.size());
        EXPECT_TRUE(DosEof(f));
        DosClose(f);
        return text;
    };
    // The steps build on one another and can't be reordered freely. For example, "two" held for
    // EVENTS.1 stays in force while the drive points elsewhere, and is what the file gives again
    // once the drive is set back.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        bool exists;
        std::string content;
    } steps[] = {
        {"a host file", [&] { Touch(events, "first"); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true, "first"},
        {"rewritten longer", [&] { Touch(events, "second, longer"); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true,
         "second, longer"},
        {"missing", [] {}, laterDos, false, "(not opened)"},
        {"appears in another case", [&] { Touch(later, "new"); }, laterDos, true, "new"},
        {"removed", [&] { fs::remove(later); }, laterDos, false, "(not opened)"},
        {"held", [&] { DosHoldFileContent(events, "held one"); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true, "held one"},
        {"held again, shorter", [&] { DosHoldFileContent(events, "two"); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true,
         "two"},
        {"found as its case twin", [&] { Touch(Host("TAVERN/SYSTEM/events.7"), "twin"); },
         "C:\\TAVERN\\SYSTEM\\EVENTS.7", true, "twin"},
        // A miss makes the changed folder be read again: the exact name
        // comes before its twin from then on.
        {"the exact name made, then a name missed",
         [&] {
             Touch(Host("TAVERN/SYSTEM/EVENTS.7"), "exact");
             EXPECT_FALSE(FileExists(Str255("C:\\TAVERN\\SYSTEM\\NOPE.7")));
         },
         "C:\\TAVERN\\SYSTEM\\EVENTS.7", true, "exact"},
        {"the drive set to another folder",
         [&] {
             // Held bytes belong to a host path, not to a DOS name: the same C: name now leads to
             // another host file, which has nothing held for it and is read from disk.
             Touch(other + "/TAVERN/SYSTEM/EVENTS.1", "elsewhere");
             setenv("TAVERN_DRIVE_C", other.c_str(), 1);
         },
         "C:\\TAVERN\\SYSTEM\\EVENTS.1", true, "elsewhere"},
        {"the drive unset", [] { unsetenv("TAVERN_DRIVE_C"); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", false, "(not opened)"},
        {"the drive set back", [&] { setenv("TAVERN_DRIVE_C", c.c_str(), 1); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true,
         "two"},
        {"the folders forgotten", [] { DosForgetFolders(); }, "C:\\TAVERN\\SYSTEM\\EVENTS.1", true, "two"},
    };
    for (const Step& s : steps) {
        s.change();
        // The existence test comes first, so the open after it also shows that an answer just
        // given does not turn stale for the next call.
        EXPECT_EQ(FileExists(Str255(s.name)), s.exists) << s.what;
        EXPECT_EQ(whole(s.name), s.content) << s.what;
    }

    // Bytes held anew while the file is open go to the opens after it.
    Touch(events);
    DosHoldFileContent(events, "old bytes");
    DosFile open;
    ASSERT_EQ(DosOpenRead(open, "C:\\TAVERN\\SYSTEM\\EVENTS.1"), DosOk);
    // The new bytes are longer than the old ones, so an open file that shared their storage would
    // show it, either in its text or in where it ends.
    DosHoldFileContent(events, "new bytes, which are longer");
    EXPECT_EQ(whole("C:\\TAVERN\\SYSTEM\\EVENTS.1"), "new bytes, which are longer");
    std::string line;
    EXPECT_EQ(DosReadLine(open, line, 255), DosOk);
    EXPECT_EQ(line, "old bytes");
    EXPECT_EQ(DosClose(open), DosOk);
    DosHoldFileContent(events, "last");
    EXPECT_EQ(whole("C:\\TAVERN\\SYSTEM\\EVENTS.1"), "last");
}

// A folder that has been quiet for a while: a name it lacks is answered
// from its listing and the one look at its modification time, without the
// walk. Whatever comes under the missing name must be seen at the next
// look, however it comes.
TEST_F(DosTree, NamesMissingFromAQuietFolderAreSeenWhenTheyCome) {
    const std::string quiet = Host("TAVERN/QUIET");
    // Setting the folder's time back makes it look quiet at once, without the test having to wait.
    // ASSERT_TRUE leaves just this lambda when it fails, not the test.
    auto settle = [&](int secondsAgo) { ASSERT_TRUE(SetModifiedSecondsAgo(quiet, secondsAgo)); };
    auto opens = [](const char* name) {
        DosFile f;
        const int err = DosOpenRead(f, name);
        if (err == DosOk) DosClose(f);
        return err;
    };
    struct Case {
        const char* what;
        const char* name;
        int missing;  // the open's answer before the change
        std::function<void()> change;
    } cases[] = {
        {"a file made", "C:\\TAVERN\\QUIET\\BANNER.ANS", DosFileNotFound, [&] { Touch(quiet + "/banner.ans"); }},
        {"a file made, the folder quiet again", "C:\\TAVERN\\QUIET\\BANNER.PCB", DosFileNotFound,
         [&] {
             Touch(quiet + "/BANNER.PCB");
             // The folder looks quiet again, but with a time of 30 seconds ago where the earlier
             // looks saw 60. The change must be noticed because the time differs; asking just
             // whether the folder changed recently would miss the new file.
             settle(30);
         }},
        {"a folder made", "C:\\TAVERN\\QUIET\\SUB\\NODE.1", DosPathNotFound, [&] { Touch(quiet + "/sub/NODE.1"); }},
        // The link's folder changes nothing in the quiet folder.
        {"a linked folder made", "C:\\TAVERN\\QUIET\\LINK\\NODE.1", DosPathNotFound,
         [&] { Touch(dir.path + "/target/NODE.1"); }},
    };
    fs::create_directories(quiet);
    // The target does not exist yet, so the link leads nowhere and LINK\NODE.1 is a missing path.
    // Making the target later leaves the quiet folder's own time as it was, so that time alone
    // can't tell that the name now resolves.
    fs::create_directory_symlink(dir.path + "/target", quiet + "/LINK");
    for (const Case& k : cases) {
        // Earlier cases added names to the folder and so moved its time; each case has to start
        // from a quiet one.
        settle(60);
        // Two looks are made because the first may have to read the folder, while the second can
        // be answered from what was kept.
        for (int look = 0; look < 2; ++look) {
            EXPECT_FALSE(FileExists(Str255(k.name))) << k.what;
            EXPECT_EQ(opens(k.name), k.missing) << k.what;
        }
        k.change();
        EXPECT_TRUE(FileExists(Str255(k.name))) << k.what;
        EXPECT_EQ(opens(k.name), DosOk) << k.what;
    }

    // A name missing for reading is no miss for making it.
    settle(60);
    // This miss comes just before the create, so a kept "not there" would be at hand if creating
    // asked the same question as reading.
    EXPECT_FALSE(FileExists(Str255("C:\\TAVERN\\QUIET\\NEW.TXT")));
    DosFile made;
    ASSERT_EQ(DosCreate(made, "C:\\TAVERN\\QUIET\\NEW.TXT"), DosOk);
    EXPECT_EQ(DosClose(made), DosOk);
    EXPECT_TRUE(fs::exists(quiet + "/NEW.TXT"));
}

TEST_F(DosTree, CreateAppendUpdate) {
    DosFile f;
    // A new file keeps the mixed case it is given. The later calls spell the name differently and
    // must still reach this one file.
    ASSERT_EQ(DosCreate(f, "C:\\TAVERN\\SYSTEM\\SxPage.3"), DosOk);
    EXPECT_EQ(DosWriteLine(f, "first"), DosOk);
    EXPECT_EQ(DosClose(f), DosOk);
    std::string path = Host("TAVERN/SYSTEM/SxPage.3");
    EXPECT_EQ(Slurp(path), "first\r\n");

    // Appending finds the file in any case and writes at its end.
    ASSERT_EQ(DosOpenAppend(f, "C:\\TAVERN\\SYSTEM\\SXPAGE.3"), DosOk);
    EXPECT_EQ(DosWrite(f, "second", 6), DosOk);
    EXPECT_EQ(DosClose(f), DosOk);
    EXPECT_EQ(Slurp(path), "first\r\nsecond");
    // Appending does not make a missing file, unlike DosCreate.
    EXPECT_EQ(DosOpenAppend(f, "C:\\TAVERN\\SYSTEM\\SXPAGE.4"), DosFileNotFound);

    // Updating keeps the content; a write in place, then a cut.
    ASSERT_EQ(DosOpenUpdate(f, "C:\\TAVERN\\SYSTEM\\SXPAGE.3"), DosOk);
    // The two letters overwrite "fi" and the rest stays, giving "FIrst\r\nsecond"; cutting at 5
    // bytes then leaves "FIrst".
    EXPECT_EQ(DosWriteAt(f, 0, "FI", 2), DosOk);
    EXPECT_EQ(DosTruncate(f, 5), DosOk);
    EXPECT_EQ(DosClose(f), DosOk);
    EXPECT_EQ(Slurp(path), "FIrst");

    // Creating again empties it; reading a file open for writing fails.
    ASSERT_EQ(DosCreate(f, "C:\\TAVERN\\SYSTEM\\sxpage.3"), DosOk);
    unsigned char b;
    EXPECT_EQ(DosReadByte(f, b), DosNotOpenForInput);
    EXPECT_EQ(DosClose(f), DosOk);
    EXPECT_EQ(Slurp(path), "");
    EXPECT_EQ(DosCreate(f, "C:\\TAVERN\\NOPE\\X"), DosPathNotFound);
}

TEST_F(DosTree, ReadOnlyFolderDeniesCreate) {
    if (geteuid() == 0) GTEST_SKIP() << "access checks do not apply to root";
    fs::create_directories(Host("RO"));
    // Read and search rights stay, so the path itself can still be followed and the denial comes
    // from making the file. The full rights are put back after the check.
    fs::permissions(Host("RO"), fs::perms::owner_read | fs::perms::owner_exec);
    DosFile f;
    EXPECT_EQ(DosCreate(f, "C:\\RO\\NEW.TXT"), DosAccessDenied);
    fs::permissions(Host("RO"), fs::perms::owner_all);
}

// Writes 4000 bytes under a file size limit of 1000; ends through CheckIo.
void WritePastTheLimit(const std::string& name) {
    // The default action of this signal ends the process. Once it is ignored, the write past the
    // limit fails with an error that DosWrite can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    DosFile f;
    if (DosCreate(f, name) != DosOk) _exit(1);
    std::vector<char> data(4000, 'x');
    // With a failed write CheckIo does not return. Getting to the _exit(0) below would mean that
    // the error was lost, and the expected exit code would not match.
    CheckIo(DosWrite(f, data.data(), data.size()), "", name);
    _exit(0);
}

// Opens one file again and again under a limit of 16 descriptors; ends with
// the first error.
void OpenTooMany(const std::string& name) {
    // The limit counts descriptors the process already has, such as the standard streams, so fewer
    // than 16 opens succeed. The 32 tries are well past that point.
    rlimit lim{16, 16};
    setrlimit(RLIMIT_NOFILE, &lim);
    // Each file object is kept to the end, so that its descriptor stays in use and the opens add
    // up.
    std::vector<std::unique_ptr<DosFile>> files;
    for (int i = 0; i < 32; ++i) {
        files.push_back(std::make_unique<DosFile>());
        if (int err = DosOpenRead(*files.back(), name)) _exit(err);
    }
    _exit(0);
}

TEST_F(DosTree, FullDiskIsDiskWriteError) {
    EXPECT_EXIT(WritePastTheLimit("C:\\BIG.DAT"), ::testing::ExitedWithCode(DosDiskWriteError),
                "^Runtime error 101: disk write error: C:\\\\BIG.DAT\n$");
}

TEST_F(DosTree, TooManyOpenFiles) {
    EXPECT_EXIT(OpenTooMany("C:\\TAVERN\\SYSTEM\\NODE.1"), ::testing::ExitedWithCode(DosTooManyFiles), "");
}

// The anchors ^ and $ pin the error output to this one line, with nothing before or after it. Four
// backslashes in the source stand for one in the message: the compiler halves them, and the
// pattern halves them again.
TEST(RuntimeError, OneLineThenExitWithTheNumber) {
    EXPECT_EXIT(RuntimeError(2, DosErrorText(2), "C:\\TAVERN\\CONFDATA.3"), ::testing::ExitedWithCode(2),
                "^Runtime error 2: file not found: C:\\\\TAVERN\\\\CONFDATA.3\n$");
    EXPECT_EXIT(CheckIo(100, "", "C:\\TAVERN\\CONFIG.1"), ::testing::ExitedWithCode(100),
                "^Runtime error 100: disk read error: C:\\\\TAVERN\\\\CONFIG.1\n$");
    // This call runs in the test process itself, not in a child, so it has to return for the test
    // to finish.
    CheckIo(DosOk, "", "C:\\X");  // no error: the run goes on
}

// Global because the writer is a plain function and can't carry state. The "|" after each line
// shows where one call ended, so two lines run together would not pass.
std::string consoleSeen;
void CaptureConsole(std::string_view line) { consoleSeen += std::string(line) + "|"; }

TEST(RuntimeError, GoesToTheConsoleWriter) {
    consoleSeen.clear();
    DosSetConsoleWriter(CaptureConsole);
    DosConsoleLine("one");
    DosConsoleLine("two");
    // The writer is shared by the whole process and would go on collecting the lines of later
    // tests if it were left set.
    DosSetConsoleWriter(nullptr);
    EXPECT_EQ(consoleSeen, "one|two|");
}

// Writes straight to descriptor 2, so the letter is out at once and does not depend on a stream
// being flushed while the process is ending. The order of the letters is the order of the hooks.
void HookA() {
    ssize_t n = write(2, "A", 1);
    (void)n;
}
void HookB() {
    ssize_t n = write(2, "B", 1);
    (void)n;
}
void HookExitAgain() {
    ssize_t n = write(2, "X", 1);
    (void)n;
    // Exiting from inside a hook goes on with the hooks still waiting and does not start over, and
    // the later code wins. With A and then this hook registered, X is written, 7 replaces 3, and A
    // still runs.
    DosExit(7);
}

TEST(DosExit, HooksRunOnceInReverseOrder) {
    // Each block runs in a child process, so its hooks are unknown to the next one. Registering
    // HookA again neither adds it nor moves it: a second entry would give ABA and a move to the
    // end would give AB.
    EXPECT_EXIT(
        {
            DosAtExit(HookA);
            DosAtExit(HookB);
            DosAtExit(HookA);  // once only
            DosExit(3);
        },
        ::testing::ExitedWithCode(3), "^BA$");
    EXPECT_EXIT(
        {
            DosAtExit(HookA);
            DosAtExit(HookExitAgain);
            DosExit(3);
        },
        ::testing::ExitedWithCode(7), "^XA$");
}

// The date must exist, not just fit the pattern: 29 February passes for 2024 but not for 2026. The
// form is exact, down to refusing a trailing space. The rate must be above zero and in plain
// decimals, so 1000 passes while 1e3 does not.
TEST(DosClock, SetupChecksTheSettings) {
    struct Case {
        const char* clock;
        const char* rate;
        bool ok;
    } cases[] = {
        {"2026-12-22 10:00:00", nullptr, true},
        {"2024-02-29 23:59:59", "2.5", true},
        {nullptr, nullptr, true},
        {"", "", true},
        {"2026-02-29 10:00:00", nullptr, false},
        {"2026-13-01 10:00:00", nullptr, false},
        {"2026-12-22 24:00:00", nullptr, false},
        {"2026-12-22 10:00", nullptr, false},
        {"2026-12-22T10:00:00", nullptr, false},
        {"2026-12-22 10:00:00 ", nullptr, false},
        {"2026-1a-22 10:00:00", nullptr, false},
        {nullptr, "0", false},
        {nullptr, "-1", false},
        {nullptr, "fast", false},
        {nullptr, "1e3", false},
        {nullptr, "1000", true},
    };
    for (const Case& k : cases) {
        ScopedEnv clock("TAVERN_CLOCK", k.clock);
        ScopedEnv rate("TAVERN_CLOCK_RATE", k.rate);
        std::string error;
        bool ok = DosClockSetup(error);
        EXPECT_EQ(ok, k.ok) << (k.clock ? k.clock : "-") << " / " << (k.rate ? k.rate : "-");
        if (!ok) {
            // TAVERN_CLOCK is also the start of TAVERN_CLOCK_RATE, so this one search fits an
            // error about either setting.
            EXPECT_NE(error.find("TAVERN_CLOCK"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    ScopedEnv clock("TAVERN_CLOCK", "2026-12-22 10:00:00");
    ScopedEnv rate("TAVERN_CLOCK_RATE", "1000");
    std::string error;
    ASSERT_TRUE(DosClockSetup(error));
    DosDateTime t = DosNow();
    EXPECT_EQ(t.year, 2026);
    // At rate 1000 a clock hour passes in 3.6 seconds of host time. The hour is still steady
    // enough to compare, while minutes and seconds may already have moved.
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(DosClockRate(), 1000);
    EXPECT_DOUBLE_EQ(DosHostMs(5000), 5);
}

TEST(DosClock, TestClockKeepsTheCalendar) {
    DosDateTime days[] = {
        {1970, 1, 1, 0, 0, 0, 0},    {1980, 1, 1, 12, 0, 0, 0}, {1999, 12, 31, 23, 59, 59, 0},
        {2000, 2, 29, 6, 30, 15, 0}, {2100, 3, 1, 0, 0, 1, 0},  {2026, 12, 22, 10, 0, 0, 0},
    };
    for (const DosDateTime& d : days) {
        // At this rate the clock all but stands still, so the second just set is still the current
        // one when it is read.
        DosSetTestClock(d, 1e-9);
        DosDateTime t = DosNow();
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::vector<int>{d.year, d.month, d.day, d.hour, d.minute, d.second}));
    }
}

// The date is kept from one read of the clock to the next while the day
// stays the same: a clock that runs past midnight, or is set to another
// day, gives that day's date.
TEST(DosClock, TheDateMovesWithTheClock) {
    // The February rows cover the century rule: 2000 divides by 400 and has a 29th, while 2100
    // does not and goes straight to 1 March.
    struct Case {
        DosDateTime lastSecond;
        int year, month, day;  // the day after
    } cases[] = {
        {{1999, 12, 31, 23, 59, 59, 0}, 2000, 1, 1},
        {{2000, 2, 28, 23, 59, 59, 0}, 2000, 2, 29},
        {{2100, 2, 28, 23, 59, 59, 0}, 2100, 3, 1},
        {{2026, 12, 22, 23, 59, 59, 0}, 2026, 12, 23},
    };
    for (const Case& c : cases) {
        DosSetTestClock(c.lastSecond, 1000);
        // This read comes before midnight so that a date is already kept when the day changes. A
        // clock second lasts one millisecond of host time here, so nothing slow may stand between
        // setting the clock and this line.
        DosDateTime before = DosNow();
        EXPECT_EQ((std::vector<int>{before.year, before.month, before.day}),
                  (std::vector<int>{c.lastSecond.year, c.lastSecond.month, c.lastSecond.day}));
        DosDelay(1500);  // past midnight on the fast clock
        DosDateTime after = DosNow();
        // The delay of 1500 clock milliseconds takes 23:59:59 to about half a second past
        // midnight, hence hour 0.
        EXPECT_EQ((std::vector<int>{after.year, after.month, after.day, after.hour}),
                  (std::vector<int>{c.year, c.month, c.day, 0}));
    }
}

int hookCalls = 0;
void CountWait() { ++hookCalls; }

TEST(DosClock, DelaysRunOnTheFastClock) {
    DosSetTestClock(DosDateTime{1999, 12, 31, 23, 59, 59, 0}, 1000);
    hookCalls = 0;
    DosSetBeforeWaitHook(CountWait);
    DosDelay(0);
    DosDelay(1500);  // 1.5 ms of host time
    DosSetBeforeWaitHook(nullptr);
    // The delay of zero counts too: the hook runs before a wait even when there is no time to
    // pass.
    EXPECT_EQ(hookCalls, 2);
    DosDateTime t = DosNow();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    // DateText follows the same test clock as DosNow, and the year 2000 is shown by its last two
    // digits.
    EXPECT_EQ(DateText().str(), "01-01-00");
}

}  // namespace
