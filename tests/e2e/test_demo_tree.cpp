// The demo board's tree, built by demo/build-demo.sh as make demo does: a
// second build from the same sources keeps the tree as it is (a node may be
// running on it, callers' messages are in it); changed sources or --reset
// build it anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(DemoTree, SecondBuildKeepsTheTreeUnlessItsSourcesChangeOrItIsReset) {
    struct Case {
        const char* what;
        bool changeSource;
        bool reset;
        bool kept;
    };
    const Case cases[] = {
        {"same sources", false, false, true},
        {"a display file changed", true, false, false},
        {"make demo-reset", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string src = dir.path + "/demo", out = dir.path + "/board";
        fs::copy(std::string(OLM_SOURCE_DIR) + "/demo", src, fs::copy_options::recursive);
        const std::string build = "bash " + Quoted(src + "/build-demo.sh") + " ";
        const std::string args = Quoted(out) + " " + Quoted(BinaryPath("tavrec"));
        ASSERT_EQ(Shell(build + args), 0);

        // A message that arrived for node 2 while the board ran.
        const std::string page = out + "/TAVERN/SYSTEM/SXPAGE.2";
        std::ofstream(page) << "a message\r\n";
        if (c.changeSource) std::ofstream(src + "/door/OLMTOP.PCB", std::ios::app) << "one more line\r\n";

        ASSERT_EQ(Shell(build + (c.reset ? "--reset " : "") + args), 0);
        EXPECT_EQ(fs::exists(page), c.kept);
        EXPECT_TRUE(fs::exists(out + "/TAVERN/CONFIG.1"));
        EXPECT_TRUE(fs::exists(out + "/DOORS/OLM/OLMTOP.PCB"));
    }
}

}  // namespace
