// Shared by the fuzz targets that keep files of their own: each process
// makes its temporary folders once, and they go, with what they hold, when
// the process ends: libFuzzer ends a run through exit, and the kit ends one
// stopped by a signal (fork mode stops its workers so, and so does Ctrl-C)
// through its own exit hooks. A run that finds a fault leaves its folders,
// with the files as they were.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

inline std::vector<std::string>& FuzzTempFolders() {
    static std::vector<std::string> folders;
    return folders;
}

inline void FuzzRemoveTempFolders() {
    // Once: the kit's hook and the C library's both lead here.
    static bool removed = false;
    if (removed) return;
    removed = true;
    for (const std::string& folder : FuzzTempFolders())
        nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 8,
             FTW_DEPTH | FTW_PHYS);
}

// Makes /tmp/NAME.XXXXXX and returns its path.
inline std::string FuzzTempFolder(const char* name) {
    std::string path = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(path.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (FuzzTempFolders().empty()) {
        std::atexit(FuzzRemoveTempFolders);
        DosAtExit(FuzzRemoveTempFolders);
    }
    FuzzTempFolders().push_back(path);
    return path;
}

// Called once the targets' files are made: the folders' modification times
// go back a minute. The DOS layer reads a folder's listing again at every
// name it lacks while the folder has changed within the last moments (it
// may change again within the same time stamp); a folder made by this
// process and changed by nothing else is settled from the first look-up.
inline void FuzzSettleTempFolders() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec past{now.tv_sec - 60, 0};
    const timespec times[2] = {past, past};
    for (const std::string& folder : FuzzTempFolders()) utimensat(AT_FDCWD, folder.c_str(), times, 0);
}
