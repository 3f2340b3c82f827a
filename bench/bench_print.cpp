// Print throughput: 1 MiB of text through Print to a telnet caller on a
// socket, with the sysop's local view on, shown on a pseudo-terminal that
// this program opens (TAVERN_CONSOLE=/dev/pts/N, TERM=xterm) and reads;
// against copying the same bytes over a socket in the same run.
// Budget: at least 20 MB/s.
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_util.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "kit/session/startup.h"
#include "platform/crt/host.h"
#include "platform/machine/machine.h"
#include "tests/support/bbs.h"

namespace {

constexpr std::size_t TextBytes = 1 << 20;
constexpr double BudgetMBps = 20.0;
constexpr int Rounds = 3;

// Lines of ordinary text, 78 characters and CR LF each.
std::string TextLines() {
    const std::string words[] = {"the ",      "quick ",   "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs, ",
                                 "messages ", "waiting ", "for ",   "you ", "on ",    "node ", "12 ",   "today. "};
    std::string text;
    std::size_t w = 0;
    while (text.size() < TextBytes) {
        std::string line;
        while (line.size() < 78) line += words[w++ % std::size(words)];
        line.resize(78);
        text += line + "\r\n";
    }
    text.resize(TextBytes);
    return text;
}

}  // namespace

int main() {
    BbsTree tree(1);
    tree.config.ComBaud = 115200;
    tree.config.ComDriver = 1;
    tree.WriteAll(1);
    bench::ViewedKit kit;
    if (!kit.Start(tree)) return 1;

    const std::string text = TextLines();
    double best = 0;
    for (int round = 0; round < Rounds; ++round) {
        Session->PagePause = false;
        const auto start = bench::Clock::now();
        for (std::size_t off = 0; off < text.size(); off += 80) Print(Str255(std::string_view(text).substr(off, 80)));
        PlatformDrainLines();
        CrtHostRefresh(true);
        const double secs = bench::SecondsSince(start);
        if (secs > 0) best = std::max(best, TextBytes / secs / 1e6);
    }
    const std::size_t drawn = kit.view->bytes;
    const double copy = bench::SocketCopyMBps(text);
    const bool met = bench::Report({.name = "print, view on a pty",
                                    .value = best,
                                    .unit = "MB/s",
                                    .reference = "socket copy",
                                    .referenceValue = copy,
                                    .goal = bench::AtLeast,
                                    .limit = BudgetMBps,
                                    .note = bench::Format("view drew %.0f KB", drawn / 1024.0)});
    // The kit's session and the view stay open; end without their exit hooks.
    _exit(met ? 0 : 1);
}
