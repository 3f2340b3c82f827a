// What may stand at a name in the BBS's tree: a FIFO, a device, a folder or
// a symlink planted there is refused without waiting, and nothing is ever
// written outside the tree through it. Replacing a file whole never leaves
// it empty or short.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/crt/screen_dump.h"
#include "platform/dos/dos.h"
#include "tests/support/bbs.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Folders: the tree (named by host paths, as a test BBS does) and a folder
// outside it that a planted link points into.
class PlantedNames : public ::testing::Test {
protected:
    TempDir dir;
    std::string tree = dir.path + "/TREE";
    std::string outside = dir.path + "/OUTSIDE";
    std::string at = tree + "/NAME.1";  // where each case plants its thing
    std::string dosName = tree + "\\NAME.1";
    void SetUp() override {
        fs::create_directories(tree);
        fs::create_directories(outside);
    }
    std::vector<std::string> TreeEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree)) names.push_back(e.path().filename());
        return names;
    }
};

struct Planted {
    const char* name;
    std::function<void(const std::string& at, const std::string& outside)> plant;
    int readErr;  // what opening it for reading gives
};

const std::vector<Planted> Plants = {
    {"FIFO", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0644); }, DosAccessDenied},
    {"folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }, DosAccessDenied},
    {"link to a device", [](const std::string& at, const std::string&) { fs::create_symlink("/dev/zero", at); },
     DosAccessDenied},
    {"link to a file outside",
     [](const std::string& at, const std::string& outside) {
         Put(outside + "/victim", "OUTSIDE");
         fs::create_symlink(outside + "/victim", at);
     },
     DosOk},
    {"dangling link",
     [](const std::string& at, const std::string& outside) { fs::create_symlink(outside + "/new", at); },
     DosFileNotFound},
};

struct Write {
    const char* name;
    std::function<int(const std::string& dosName)> run;
};

const std::vector<Write> Writes = {
    {"create",
     [](const std::string& n) {
         DosFile f;
         return DosCreate(f, n);
     }},
    {"append",
     [](const std::string& n) {
         DosFile f;
         return DosOpenAppend(f, n);
     }},
    {"append or create",
     [](const std::string& n) {
         DosFile f;
         return DosOpenAppendOrCreate(f, n);
     }},
    {"update",
     [](const std::string& n) {
         DosFile f;
         return DosOpenUpdate(f, n);
     }},
    {"locked append", [](const std::string& n) { return DosAppendLocked(n, "BLOCK\r\n", 7, nullptr); }},
    {"replace", [](const std::string& n) { return DosReplaceFile(n, "RECORD", 6); }},
};

// Every open returns at once (a FIFO opened the usual way would wait for a
// writer for ever); reading follows a link to a regular file only.
TEST_F(PlantedNames, ReadingTakesRegularFilesOnlyWithoutWaiting) {
    for (const Planted& p : Plants) {
        SCOPED_TRACE(p.name);
        fs::remove_all(at);
        p.plant(at, outside);
        DosFile f;
        EXPECT_EQ(DosOpenRead(f, dosName), p.readErr);
    }
}

// Every write through a planted name is refused with 5, and what lies
// outside stays as it was: no file changed, none made.
TEST_F(PlantedNames, WritesAreRefusedAndNothingOutsideChanges) {
    for (const Planted& p : Plants) {
        for (const Write& w : Writes) {
            SCOPED_TRACE(std::string(p.name) + ", " + w.name);
            fs::remove_all(at);
            fs::remove_all(outside);
            fs::create_directories(outside);
            p.plant(at, outside);
            EXPECT_EQ(w.run(dosName), DosAccessDenied);
            EXPECT_FALSE(fs::exists(outside + "/new"));
            if (fs::exists(outside + "/victim")) {
                EXPECT_EQ(Slurp(outside + "/victim"), "OUTSIDE");
            }
            EXPECT_EQ(TreeEntries(), std::vector<std::string>{"NAME.1"});  // no temporary file left
        }
    }
}

// Folders on the way may be links: sysops link folders on purpose.
TEST_F(PlantedNames, LinkedFoldersAreFollowed) {
    fs::create_symlink(outside, tree + "/LINKED");
    EXPECT_EQ(DosReplaceFile(tree + "\\LINKED\\NODE.1", "RECORD", 6), DosOk);
    EXPECT_EQ(DosAppendLocked(tree + "\\LINKED\\SXPAGE.1", "BLOCK\r\n", 7, nullptr), DosOk);
    EXPECT_EQ(Slurp(outside + "/NODE.1"), "RECORD");
    EXPECT_EQ(Slurp(outside + "/SXPAGE.1"), "BLOCK\r\n");
}

// Replaces the record under a file size limit smaller than it; ends with
// the error.
void ReplacePastTheLimit(const std::string& dosName) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{50, 50};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(DosReplaceFile(dosName, std::string(106, 'N').data(), 106));
}

// On a full disk the old record stays whole, and a record that did not
// exist is not left behind empty.
TEST_F(PlantedNames, AFailedReplaceLeavesTheOldFileOrNone) {
    struct Case {
        const char* name;
        bool existed;
    } cases[] = {{"old record", true}, {"no record yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at);
        if (c.existed) Put(at, std::string(106, 'O'));
        EXPECT_EXIT(ReplacePastTheLimit(dosName), ::testing::ExitedWithCode(DosDiskWriteError), "");
        EXPECT_EQ(fs::exists(at), c.existed);
        if (c.existed) {
            EXPECT_EQ(Slurp(at), std::string(106, 'O'));
        }
        EXPECT_EQ(TreeEntries().size(), c.existed ? 1u : 0u);
    }
}

// The screen dump's temporary file is a new one: a link or a FIFO planted
// in advance at a name the dump might use is neither followed nor waited on.
TEST_F(PlantedNames, TheScreenDumpMakesItsTemporaryFileNew) {
    const std::string dump = tree + "/screen.txt";
    const std::string guessed = dump + ".tmp." + std::to_string(getpid());
    for (const Planted& p : Plants) {
        SCOPED_TRACE(p.name);
        fs::remove_all(guessed);
        fs::remove_all(outside);
        fs::create_directories(outside);
        p.plant(guessed, outside);
        EXPECT_TRUE(WriteFileReplacing(dump, "DUMP\n"));
        EXPECT_EQ(Slurp(dump), "DUMP\n");
        EXPECT_FALSE(fs::exists(outside + "/new"));
        if (fs::exists(outside + "/victim")) {
            EXPECT_EQ(Slurp(outside + "/victim"), "OUTSIDE");
        }
    }
    // The dump itself is a name the door writes: a link there is refused.
    fs::remove(dump);
    Put(outside + "/victim", "OUTSIDE");
    fs::create_symlink(outside + "/victim", dump);
    EXPECT_FALSE(WriteFileReplacing(dump, "DUMP\n"));
    EXPECT_EQ(Slurp(outside + "/victim"), "OUTSIDE");
}

}  // namespace
