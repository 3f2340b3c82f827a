// The host's monotonic time in milliseconds, which every deadline of the
// board (negotiation, idle callers, a door's end) is counted in.
#pragma once

#include <chrono>

inline long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
