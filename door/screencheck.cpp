// The door's display files are read from the current folder; a door started
// in the wrong folder finds none of them.
#include "door/screencheck.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos/dos.h"

void WarnWithoutDisplayFiles() {
    // Every display file of the door, header and footer too, is named OLM...
    if (DosFindFirst("OLM*")) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    std::string line = "olm: warning: none of the door's display files (OLM*) is in ";
    line.append(ec ? std::string("the current folder") : folder.string()).append("; it runs without its screens\n");
    std::fputs(line.c_str(), stderr);
}
