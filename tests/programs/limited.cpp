// limited: runs a program under the limits a fault test asks for.
//   limited [--fsize BYTES] [--nofile N] [--obey-modes] -- PROGRAM ARGS...
// --fsize sets RLIMIT_FSIZE (a "full disk" for every file the program
// writes past BYTES); --nofile sets RLIMIT_NOFILE; --obey-modes makes a
// root run obey file modes (a read-only folder stays read-only) by dropping
// the capabilities that override them. Signal dispositions are left as
// they are: SIGXFSZ reaches the program with its default action, so the
// program must ignore it itself.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <linux/capability.h>

namespace {

bool SetLimit(int resource, const char* value) {
    rlim_t n = static_cast<rlim_t>(std::strtoull(value, nullptr, 10));
    struct rlimit rl {};
    getrlimit(resource, &rl);
    rl.rlim_cur = n;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < n) rl.rlim_max = n;
    return setrlimit(resource, &rl) == 0;
}

// Out of the bounding set, so the program does not get them back at exec.
void ObeyModes() {
    if (geteuid() != 0) return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) std::perror("limited: PR_CAPBSET_DROP");
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        bool ok = true;
        if (a == "--fsize" && i + 1 < argc) ok = SetLimit(RLIMIT_FSIZE, argv[++i]);
        else if (a == "--nofile" && i + 1 < argc) ok = SetLimit(RLIMIT_NOFILE, argv[++i]);
        else if (a == "--obey-modes") ObeyModes();
        else {
            std::fprintf(stderr, "limited: unknown option %s\n", a.c_str());
            return 127;
        }
        if (!ok) {
            std::perror(("limited: " + a).c_str());
            return 127;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: limited [--fsize BYTES] [--nofile N] [--obey-modes] -- PROGRAM ARGS...\n");
        return 127;
    }
    execv(argv[i], argv + i);
    std::perror("limited: exec");
    return 127;
}
