// The recipes of the sysop's guide, run as a sysop would run them: each
// script in docs/recipes sets the door up one way on the demo board, sends
// a message through it and checks what arrived.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Recipe {
    const char* script;
    std::vector<const char*> tools;  // besides bash: the recipe is skipped without them
};

bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the command; its exit code, and everything it printed in output.
int RunCommand(const std::string& command, std::string& output) {
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RecipeTest : public ::testing::TestWithParam<Recipe> {};

TEST_P(RecipeTest, Works) {
    const Recipe& r = GetParam();
    for (const char* tool : r.tools)
        if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string command =
        "timeout 60 bash " OLM_SOURCE_DIR "/docs/recipes/" + std::string(r.script) + " " OLM_BINARY_DIR;
    std::string output;
    int code = RunCommand(command, output);
    if (code == 77) GTEST_SKIP() << output;
    EXPECT_EQ(code, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Guide, RecipeTest,
                         ::testing::Values(Recipe{"telnet.sh", {"telnet"}},
                                           Recipe{"bbs-socket.sh", {"python3", "socat"}},
                                           Recipe{"service.sh", {"systemd-socket-activate", "socat"}},
                                           Recipe{"socat.sh", {"socat"}}, Recipe{"modem.sh", {"socat"}},
                                           Recipe{"dosbox-tree.sh", {"socat"}}, Recipe{"console.sh", {"socat"}},
                                           Recipe{"records.sh", {"socat", "iconv"}}),
                         [](const ::testing::TestParamInfo<Recipe>& info) {
                             std::string name = info.param.script;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
