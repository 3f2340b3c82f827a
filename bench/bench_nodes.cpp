// Many nodes on one machine: the real olm on nodes 1 to 200 of one BBS
// tree, each at its node question with its caller on a socket pair.
// - Memory: PSS (proportional set size, /proc/PID/smaps_rollup) per idle
//   node over the first 50 nodes, against 50 plain C programs
//   (bench/first_byte.c) waiting on their sockets.
// - Hang-up: every caller hangs up at once; the time until the last door
//   has exited, against 200 of the C programs hung up the same way.
// Goals: at most 0.20 MiB a node; all exited within 100 ms.
// `bench_nodes detail` also prints the first door's memory by mapping;
// `bench_nodes pages` its written and zeroed data page by page, with the
// variables on each page.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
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

// One variable of the program's data, from `nm -S -C -n`.
struct Variable {
    std::uint64_t address, size;
    std::string name;
};

std::vector<Variable> DataVariables(const std::string& binary) {
    std::vector<Variable> vars;
    FILE* nm = popen(("nm -S -C -n '" + binary + "' 2>/dev/null").c_str(), "r");
    if (nm == nullptr) return vars;
    char line[4096];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::istringstream in(line);
        std::string address, size, type, name;
        if (!(in >> address >> size >> type) || type.size() != 1 || std::string("bBdD").find(type[0]) == std::string::npos)
            continue;
        std::getline(in >> std::ws, name);
        vars.push_back({std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16), name});
    }
    pclose(nm);
    return vars;
}

// The first door's written data (the program's rw mapping) and zeroed data
// (the anonymous mapping after it), page by page (`bench_nodes pages`): a
// page is "written" when it is present and the process's own
// (/proc/PID/pagemap: present and exclusively mapped, which a page still
// backed by the file or the shared zero page is not), with the variables
// of 256 bytes or more that lie on it and a count of the smaller ones.
void PrintPages(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string binary(4096, '\0');
    const ssize_t n = readlink((proc + "/exe").c_str(), binary.data(), binary.size());
    binary.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::vector<Variable> vars = DataVariables(binary);
    const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY);
    std::ifstream maps(proc + "/maps");
    std::string line;
    bool afterData = false;
    int written = 0, pages = 0;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode, path;
        in >> range >> perms >> offset >> dev >> inode >> path;
        const bool data = perms == "rw-p" && path == binary;
        const bool zeroed = afterData && perms == "rw-p" && path.empty();
        afterData = data;
        if (!data && !zeroed) continue;
        std::printf("%s data %s\n", data ? "written" : "zeroed", range.c_str());
        const std::uint64_t from = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uint64_t to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        for (std::uint64_t page = from; page < to; page += 4096) {
            std::uint64_t entry = 0;
            if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>(page / 4096 * sizeof entry)) != sizeof entry) entry = 0;
            const bool own = (entry >> 63 & 1) != 0 && (entry >> 56 & 1) != 0;
            written += own;
            ++pages;
            std::string on;
            int smaller = 0;
            for (const Variable& v : vars) {
                if (v.address >= page + 4096 || v.address + std::max<std::uint64_t>(v.size, 1) <= page) continue;
                if (v.size < 256) {
                    ++smaller;
                    continue;
                }
                on += (on.empty() ? "" : ", ") + v.name.substr(0, 60) + " (" + std::to_string(v.size) + ")";
            }
            if (smaller > 0) on += (on.empty() ? "" : ", ") + std::to_string(smaller) + " smaller";
            std::printf("  %08llx %-7s %s\n", static_cast<unsigned long long>(page), own ? "written" : "-", on.c_str());
        }
    }
    if (pagemap >= 0) close(pagemap);
    std::printf("%d of %d pages written\n", written, pages);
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
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool detail = mode == "detail";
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
    if (mode == "pages") PrintPages(doors.front()->pid());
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
