// The local file viewer in a kit session with a caller on COM1: what the
// caller gets, what the sysop's screen keeps, and names that are no file.
#include <string>

#include "kit/console/viewer.h"
#include "platform/crt/crt_internal.h"
#include "tests/unit/input_session.h"

namespace {

class Viewer : public InputSession {
protected:
    void SetUp() override {
        Start(At(10, 0, 0), true);
        Received();
    }

    // The sysop types a name at the prompt, then a key for the key prompt.
    static void SysopTypes(const std::string& name) {
        for (char c : name) CrtPushKey(static_cast<unsigned char>(c));
        CrtPushKey(13);
        CrtPushKey('k');
    }
};

TEST_F(Viewer, CallerSeesTheFileButNotThePrompt) {
    tree.WriteFile("SHOW.TXT", "First line of the file\r\nSecond line\r\n");
    CrtWindow(1, 3, 80, 25);
    CrtGotoXY(1, 5);
    CrtWrite("BEFORE THE VIEW");
    CrtWriteLn();
    SysopTypes(tree.Path("SHOW.TXT"));
    ViewLocalFile();

    std::string got = Received();
    std::size_t start = got.find("The sysop is showing you a file.");
    std::size_t named = got.find("Here it comes:");
    std::size_t file = got.find("First line of the file");
    std::size_t second = got.find("Second line");
    std::size_t prompt = got.find("Press any key");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(named, std::string::npos);
    ASSERT_NE(file, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(start, named);
    EXPECT_LT(named, file);
    EXPECT_LT(second, prompt);
    EXPECT_EQ(got.find("Enter local filename"), std::string::npos);
    EXPECT_EQ(got.find("SHOW.TXT"), std::string::npos);

    std::string local = LocalScreenText();
    EXPECT_NE(local.find("BEFORE THE VIEW"), std::string::npos);
    EXPECT_EQ(local.find("Enter local filename to view:"), std::string::npos);
    EXPECT_EQ(local.find("SHOW.TXT"), std::string::npos);
    EXPECT_NE(local.find("First line of the file"), std::string::npos);
    EXPECT_TRUE(Session->PagePause);
    EXPECT_FALSE(CrtKeyPressed());
}

TEST_F(Viewer, NamesThatAreNoFileShowNothing) {
    tree.WriteFile("FOLDER/INSIDE.TXT", "inside\r\n");
    const std::string names[] = {tree.Path("FOLDER"), tree.Path("MISSING.TXT"), "", "/dev/zero"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SysopTypes(name);
        ViewLocalFile();
        std::string got = Received();
        std::size_t named = got.find("Here it comes:");
        std::size_t prompt = got.find("Press any key");
        ASSERT_NE(named, std::string::npos);
        ASSERT_NE(prompt, std::string::npos);
        // Between text 74 and the key prompt comes only the line end.
        std::string between = got.substr(named, prompt - named);
        EXPECT_EQ(between.find("inside"), std::string::npos);
        EXPECT_LT(between.size(), 40u);
        EXPECT_FALSE(CrtKeyPressed());
    }
}

}  // namespace
