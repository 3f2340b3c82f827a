// The line's ties to the rest of the program: where it reports, how its
// waits are told to stop, and its clock.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "platform/line/stream_line.h"

namespace {

// Keeps two process-wide callbacks, one that takes messages and one that can end a wait, and
// offers a poll that asks the second. Both start null: messages then go to stderr, and nothing
// aborts a wait.
void (*g_notice)(std::string_view) = nullptr;
bool (*g_abort)() = nullptr;

}  // namespace

void SetLineNotice(void (*notice)(std::string_view text)) { g_notice = notice; }

void SetLineWaitAbort(bool (*abort)()) { g_abort = abort; }

void LineNotice(std::string_view text) {
    if (g_notice) {
        g_notice(text);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

long long LineNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A negative ms waits without limit. Otherwise the deadline is fixed once, so a signal does not
// restart the time: with ms 500 and a signal after 200, the next poll gets about 300. Timeout,
// error and abort all return false; *aborted is set on abort but never cleared here, so the caller
// initializes it.
bool LinePoll(int fd, short events, int ms, bool* aborted) {
    long long deadline = ms < 0 ? -1 : LineNowMs() + ms;
    if (aborted && g_abort && g_abort()) {
        *aborted = true;
        return false;
    }
    for (;;) {
        int left = -1;
        if (deadline >= 0) {
            long long rest = deadline - LineNowMs();
            left = rest < 0 ? 0 : static_cast<int>(rest);
        }
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, left);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
        if (g_abort && g_abort()) {
            if (aborted) *aborted = true;
            return false;
        }
    }
}
