// Online messages for the board's callers: SXPAGE.<node> in the system
// folder, appended by the door on any node under an fcntl write lock. The
// board takes a node's file away under the same lock, so it never sees
// half a block and never loses one that is being written.
#pragma once

#include <string>
#include <vector>

#include "kit/session/records.h"

// Takes what SXPAGE.<node> holds (empty when there is no file): read whole
// and removed while the lock is held.
std::string TakeMessages(const ConfigRecord& config, int node);

// Tells when online-message files change, so a message is shown the moment
// it arrives, without looking at the files again and again.
class PageWatch {
public:
    PageWatch() = default;
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    // Watches the host folder of config's system folder; false with a
    // one-line message.
    bool Open(const ConfigRecord& config, std::string& error);
    int Fd() const { return fd_; }
    // After the descriptor was readable: the nodes whose file changed; all
    // of them (-1 in the list) when changes were lost.
    std::vector<int> Changed();

private:
    int fd_ = -1;
};
