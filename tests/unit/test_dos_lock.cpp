// The locked append to a shared message file, against a second process that
// holds the file's fcntl lock as another node or a BBS's reader does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "tests/support/bbs.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Another process with the file locked: it writes the first half of its own
// block under the lock, then waits for a word from the test: 'f' writes the
// second half, 'r' renames the file away (a reader taking it), 'x' does
// neither; then it lets the lock go and ends.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLKW, &fl) != 0) _exit(1);
            Put(fd, "HELD: first half, ");
            Put(fromChild[1], "1");
            char word = 'x';
            if (read(toChild[0], &word, 1) != 1) word = 'x';
            if (word == 'f') Put(fd, "second half\r\n");
            if (word == 'r' && std::rename(path.c_str(), (path + ".TAKEN").c_str()) != 0) _exit(2);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = toChild[1];
        char ready;
        if (read(fromChild[0], &ready, 1) != 1) ADD_FAILURE() << "the holder did not take the lock";
        close(fromChild[0]);
    }
    ~LockHolder() {
        Tell('x');
        close(to_);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void Tell(char word) {
        if (told_) return;
        told_ = true;
        [[maybe_unused]] ssize_t n = write(to_, &word, 1);
    }

private:
    static void Put(int fd, const char* text) {
        [[maybe_unused]] ssize_t n = write(fd, text, std::char_traits<char>::length(text));
    }
    pid_t pid_ = -1;
    int to_ = -1;
    bool told_ = false;
};

// What the append's wait does on each pass, set by the case.
LockHolder* Holder = nullptr;
char WordOnWait = 'x';
bool CallOffOnWait = false;
int Passes = 0;

bool OnWait() {
    ++Passes;
    if (Holder) Holder->Tell(WordOnWait);
    return CallOffOnWait;
}

class LockedAppend : public ::testing::Test {
protected:
    TempDir dir;
    std::string page = dir.path + "/SXPAGE.4";
    std::string name = dir.path + "\\SXPAGE.4";
    void SetUp() override {
        // Pauses of the lock wait pass quickly; the outcome does not depend on it.
        DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 1000);
        Passes = 0;
    }
    void TearDown() override { Holder = nullptr; }
};

TEST_F(LockedAppend, TheBlockWaitsForTheLockThenLandsWhole) {
    struct Case {
        const char* name;
        char word;     // what the holder does once the append waits
        bool callOff;  // the session ends during the wait
        int err;
        std::string page, taken;  // SXPAGE.4 and the file a reader took away
    } cases[] = {
        {"the other block is finished first", 'f', false, DosOk, "HELD: first half, second half\r\nOUR BLOCK\r\n", ""},
        {"a reader takes the file by renaming it", 'r', false, DosOk, "OUR BLOCK\r\n", "HELD: first half, "},
        {"the session ends during the wait", 'x', true, DosWaitCalledOff, "HELD: first half, ", ""},
        {"the lock stays taken", 'x', false, DosLockViolation, "HELD: first half, ", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::remove(page.c_str());
        std::remove((page + ".TAKEN").c_str());
        WordOnWait = k.word;
        CallOffOnWait = k.callOff;
        // The lock that stays taken is held past the whole wait.
        const bool holdToTheEnd = k.err == DosLockViolation;
        int err;
        {
            LockHolder holder(page);
            Holder = holdToTheEnd ? nullptr : &holder;
            err = DosAppendLocked(name, "OUR BLOCK\r\n", 11, OnWait);
            Holder = nullptr;
        }
        EXPECT_EQ(err, k.err);
        EXPECT_GT(Passes, 0) << "the append did not wait for the lock";
        EXPECT_EQ(Slurp(page), k.page);
        EXPECT_EQ(Slurp(page + ".TAKEN"), k.taken);
    }
}

TEST_F(LockedAppend, AFreeFileIsAppendedAtOnce) {
    ASSERT_EQ(DosAppendLocked(name, "ONE\r\n", 5, OnWait), DosOk);
    ASSERT_EQ(DosAppendLocked(name, "TWO\r\n", 5, OnWait), DosOk);
    EXPECT_EQ(Slurp(page), "ONE\r\nTWO\r\n");
    EXPECT_EQ(Passes, 0);
}

}  // namespace
