// Many nodes on one machine: the real olm on nodes 1 to 200 of one BBS
// tree, each at its node question with its caller on a socket pair.
// - Memory: PSS (proportional set size, /proc/PID/smaps_rollup) per idle
//   node over the first 50 nodes, against 50 plain C programs
//   (bench/first_byte.c) waiting on their sockets.
// - Hang-up: every caller hangs up at once; the time until the last door
//   has exited, against 200 of the C programs hung up the same way.
// Goals: at most 0.20 MiB a node; all exited within 100 ms.
// `bench_nodes detail` also prints the first door's memory by mapping.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/bbs.h"
#include "tests/support/process.h"

namespace {

constexpr int Nodes = 200;
constexpr int MemoryNodes = 50;
constexpr double GoalMiB = 0.20;
constexpr double GoalMs = 100;

using Fleet = std::vector<std::unique_ptr<Process>>;

// Pss of the process in kB.
double PssKb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double kb = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> kb;
            return kb;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return -1;
}

// Starts n programs, each on its own node; false when one did not get to
// its first output.
bool Start(Fleet& fleet, int n, const BbsTree& bbs, bool door) {
    for (int node = 1; node <= n; ++node) {
        RunSetup s = OlmSetup(bbs.home, bbs.door, {std::to_string(node)});
        if (!door) s.binary = BinaryPath("bench_first_byte");
        fleet.push_back(std::make_unique<Process>(s));
    }
    for (auto& p : fleet)
        if (!p->WaitFor(door ? "ASK " : "x", 20)) return false;
    return true;
}

// The first door's memory by mapping (`bench_nodes detail`): Pss and
// private dirty kB of each mapping that holds any, as /proc/PID/smaps
// gives them.
void PrintMappings(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, mapping;
    double pss = 0, dirty = 0, totalPss = 0;
    auto flush = [&] {
        if (!mapping.empty() && pss > 0)
            std::printf("%7.0f kB Pss %7.0f kB private dirty  %s\n", pss, dirty, mapping.c_str());
        totalPss += pss;
        pss = dirty = 0;
    };
    while (std::getline(smaps, line)) {
        const std::size_t colon = line.find(':');
        const bool field = colon != std::string::npos && colon < 20 && line.find(' ') > colon;
        if (!field) {
            flush();
            mapping = line;
        } else if (line.compare(0, 4, "Pss:") == 0) {
            pss = std::stod(line.substr(4));
        } else if (line.compare(0, 14, "Private_Dirty:") == 0) {
            dirty = std::stod(line.substr(14));
        }
    }
    flush();
    std::printf("%7.0f kB Pss in all\n", totalPss);
}

double MeanPssMiB(const Fleet& fleet, int n) {
    double kb = 0;
    for (int i = 0; i < n; ++i) kb += PssKb(fleet[static_cast<std::size_t>(i)]->pid());
    return kb / n / 1024;
}

// ms from the first hang-up until the last program has exited.
double HangUpAllMs(Fleet& fleet) {
    const auto start = bench::Clock::now();
    for (auto& p : fleet) p->CloseCaller();
    for (auto& p : fleet) bench::AwaitExit(p->pid());
    const double ms = bench::SecondsSince(start) * 1000;
    for (auto& p : fleet) p->Wait(5);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const bool detail = argc > 1 && std::string(argv[1]) == "detail";
    BbsTree bbs(1);
    bench::WriteDoorTree(bbs, 2);
    for (int node = 2; node <= Nodes; ++node) bbs.WriteAll(node);

    Fleet doors, reference;
    if (!Start(doors, Nodes, bbs, true) || !Start(reference, Nodes, bbs, false)) {
        std::fprintf(stderr, "not every program reached its first screen\n");
        return 1;
    }
    usleep(300 * 1000);  // let every door settle into its key wait
    if (detail) PrintMappings(doors.front()->pid());
    const double doorMiB = MeanPssMiB(doors, MemoryNodes), refMiB = MeanPssMiB(reference, MemoryNodes);
    const double doorMs = HangUpAllMs(doors), refMs = HangUpAllMs(reference);

    bool met = bench::Report({.name = "PSS per idle node, 50 nodes",
                              .value = doorMiB,
                              .unit = "MiB",
                              .reference = "C program",
                              .referenceValue = refMiB,
                              .goal = bench::AtMost,
                              .limit = GoalMiB,
                              .note = "comparable door kit 0.13 MiB"});
    met &= bench::Report({.name = "200 nodes hung up: all exited",
                          .value = doorMs,
                          .unit = "ms",
                          .reference = "C program",
                          .referenceValue = refMs,
                          .goal = bench::AtMost,
                          .limit = GoalMs});
    return met ? 0 : 1;
}
