// Environment and the end of the process with its exit code.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

std::vector<void (*)()>& ExitHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

}  // namespace

std::string DosGetEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

bool DosHasEnv(std::string_view name) { return std::getenv(std::string(name).c_str()) != nullptr; }

void DosAtExit(void (*hook)()) {
    auto& hooks = ExitHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void DosExit(int code) {
    std::fflush(nullptr);
    // Each hook is taken off the list before it runs, so a hook that ends
    // the run again does not run the hooks twice.
    auto& hooks = ExitHooks();
    while (!hooks.empty()) {
        void (*hook)() = hooks.back();
        hooks.pop_back();
        hook();
    }
    std::fflush(nullptr);
    _exit(code & 0xFF);
}
