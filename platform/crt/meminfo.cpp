// Free memory for the status line: what the system can still give the
// program without swapping.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"

namespace {
long heldKb = -1;
}

void CrtSetMemAvailKb(long kb) { heldKb = kb; }

long CrtMemAvailKb() {
    if (heldKb >= 0) return heldKb;
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return kb;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? long((long long)pages * size / 1024) : 0;
}
