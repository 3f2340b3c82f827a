// Instruction counts from valgrind's callgrind, which do not vary with the
// load on the machine: a benchmark runs itself under callgrind with
// instrumentation off, switches it on around the part it measures, and
// dumps the counts; the parent reads the dump back, as a total and split
// by layer.
//
// Layers are told by the source file of each counted instruction (inlined
// code counts for the header it comes from, so the counted-string helpers
// are a layer of their own); code without a source file of ours counts
// for its library: libtelnet for the line, curses for the host view. A call
// into the C and C++ run-time (memcpy, memchr, system call wrappers)
// counts, with all it does, for the layer that makes it; the run-time row
// is what none of them called (the start of a thread, say). The rows add
// up to the total. A rule with no layer leaves the
// instructions to the layer of the function they were inlined into.
//
// For a closer look, by function, with what each one calls:
//   callgrind_annotate --inclusive=yes FILE | less
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Around the measured part of a program that runs under callgrind with
// --instr-atstart=no; nothing happens without valgrind.
inline void CountStart() {
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
}
inline void CountDump(const char* what) {
    CALLGRIND_DUMP_STATS_AT(what);
    CALLGRIND_STOP_INSTRUMENTATION;
}

// The first rule whose path part appears in a source file's path decides
// its layer.
struct LayerRule {
    const char* pathPart;
    const char* layer;
};
inline constexpr LayerRule LayerRules[] = {
    // Scanning and moving helpers count for the function they are inlined into.
    {"/kit/util/byteset.h", ""},
    {"/kit/util/move_bytes.h", ""},
    {"/kit/output/display.", "display file reading"},
    {"/platform/dos/", "DOS files (display read, capture write)"},
    {"/kit/util/counted.h", "counted strings"},
    {"/kit/output/capture.", "capture file"},
    {"/kit/output/", "expansion and Print"},
    {"/kit/util/", "expansion and Print"},
    {"/kit/console/", "local screen (ANSI emulation)"},
    {"/platform/crt/host", "host view"},
    {"/platform/crt/glyphs", "host view"},
    {"/platform/crt/", "local screen (screen model)"},
    {"/kit/comm/", "driver"},
    {"/platform/hw/", "emulated hardware"},
    {"/platform/fossil/", "emulated hardware"},
    {"/platform/line/", "line"},
    {"/platform/machine/", "machine (waits, line pumps)"},
    {"/bench/", "benchmark (caller and view readers)"},
    {"/tests/", "benchmark (caller and view readers)"},
    {"/kit/", "other kit code"},
    {"/platform/", "other platform code"},
};
inline constexpr LayerRule ObjectRules[] = {
    {"libtelnet", "line"},
    {"libncurses", "host view"},
    {"libtinfo", "host view"},
};
inline constexpr const char* RuntimeLayer = "C and C++ run-time";
inline constexpr const char* OtherLayer = "other";
// The rows of the split, in the order printed: from the file down to the line.
inline constexpr const char* LayerOrder[] = {
    "display file reading",
    "DOS files (display read, capture write)",
    "counted strings",
    "expansion and Print",
    "capture file",
    "local screen (ANSI emulation)",
    "local screen (screen model)",
    "host view",
    "driver",
    "emulated hardware",
    "line",
    "machine (waits, line pumps)",
    "other kit code",
    "other platform code",
    "benchmark (caller and view readers)",
    RuntimeLayer,
    OtherLayer,
};

struct Counts {
    bool ok = false;
    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> layers;
    std::vector<std::string> order;  // layers with counts, in the order of the rules
};

// The layer of one source file; "" when it is not one of ours.
inline std::string SourceLayer(const std::string& file) {
    for (const LayerRule& r : LayerRules)
        if (file.find(r.pathPart) != std::string::npos) return r.layer;
    return "";
}

inline std::string ObjectLayer(const std::string& object) {
    for (const LayerRule& r : ObjectRules)
        if (object.find(r.pathPart) != std::string::npos) return r.layer;
    if (object.find("/libc.") != std::string::npos || object.find("libstdc++") != std::string::npos ||
        object.find("libm.") != std::string::npos || object.find("libgcc") != std::string::npos ||
        object.find("/ld-linux") != std::string::npos)
        return RuntimeLayer;
    return OtherLayer;
}

// Reads one callgrind dump (events Ir). Names may be compressed: "(id) name"
// defines an id, "(id)" alone refers to it; files and objects have one table
// each. After a "calls=" line, the next cost line is the call's inclusive
// cost and is not counted again.
inline Counts ReadCallgrind(const std::string& path) {
    Counts c;
    std::ifstream in(path);
    if (!in) return c;
    std::map<std::string, std::string> files, objects;
    auto name = [](std::map<std::string, std::string>& table, const std::string& v) {
        if (v.empty() || v[0] != '(') return v;
        const std::size_t close = v.find(')');
        const std::string id = v.substr(0, close + 1);
        if (close + 1 < v.size()) table[id] = v.substr(close + 2);
        return table[id];
    };
    // The layer of code in file (inlined from a header, or the function's
    // own) of a function in fnFile and object; RuntimeLayer for the run-time
    // and for library templates compiled into the program (std::string).
    auto layerOf = [](const std::string& file, const std::string& fnFile, const std::string& object) {
        std::string layer = SourceLayer(file);
        if (layer.empty()) layer = SourceLayer(fnFile);
        if (layer.empty() && fnFile.rfind("/usr/", 0) == 0) layer = RuntimeLayer;
        if (layer.empty()) layer = ObjectLayer(object);
        return layer;
    };
    std::string object, fnFile, costFile, calleeObject, calleeFile, line;
    bool callCost = false, calleeRuntime = false;
    std::uint64_t attributed = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (key == "ob") {
            object = calleeObject = name(objects, value);
        } else if (key == "cob") {
            calleeObject = name(objects, value);
        } else if (key == "fl") {
            fnFile = costFile = calleeFile = name(files, value);
        } else if (key == "fi" || key == "fe") {
            costFile = name(files, value);
        } else if (key == "cfi" || key == "cfl") {
            calleeFile = name(files, value);
        } else if (key == "fn") {
            costFile = fnFile;
        } else if (key == "calls") {
            callCost = true;
            calleeRuntime = layerOf(calleeFile, calleeFile, calleeObject) == RuntimeLayer;
        } else if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
            c.total = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            c.ok = true;
        } else if ((line[0] >= '0' && line[0] <= '9') || line[0] == '+' || line[0] == '-' || line[0] == '*') {
            // A call under way when the counts were zeroed (a reader's
            // read) has a negative cost, written as a 64-bit unsigned
            // number; what it did since is in the run-time row.
            const std::size_t space = line.find(' ');
            const auto cost = static_cast<std::int64_t>(
                space == std::string::npos ? 0 : std::strtoull(line.c_str() + space + 1, nullptr, 10));
            const std::uint64_t n = cost > 0 ? static_cast<std::uint64_t>(cost) : 0;
            // The run-time counts for whoever calls it: its own instructions
            // are not counted, a call into it from elsewhere is, whole.
            const std::string layer = layerOf(costFile, fnFile, object);
            const bool count = callCost ? layer != RuntimeLayer && calleeRuntime : layer != RuntimeLayer;
            if (count) {
                c.layers[layer] += n;
                attributed += n;
            }
            if (callCost) {
                calleeObject = object;
                calleeFile = fnFile;
            }
            callCost = false;
        }
    }
    // What no caller of ours took: the run-time's own threads, say.
    if (c.total > attributed) c.layers[RuntimeLayer] = c.total - attributed;
    for (const char* layer : LayerOrder)
        if (c.layers.count(layer)) c.order.push_back(layer);
    return c;
}

inline bool HaveValgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

// Runs this program again under callgrind with the given arguments; its
// dumps are outFile.1, outFile.2, ... in the order the program made them,
// valgrind's own messages go to outFile.log.
inline bool RunUnderCallgrind(const std::vector<std::string>& args, const std::string& outFile) {
    std::vector<std::string> cmd = {"valgrind",
                                    "--tool=callgrind",
                                    "--instr-atstart=no",
                                    "--log-file=" + outFile + ".log",
                                    "--callgrind-out-file=" + outFile,
                                    "/proc/self/exe"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) cmd[5] = std::string(self, static_cast<std::size_t>(n));
    // Dumps of an earlier run must not pass for this one's.
    for (int part = 1; part <= 9; ++part) std::remove((outFile + "." + std::to_string(part)).c_str());
    std::vector<char*> argv;
    for (std::string& s : cmd) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace bench
