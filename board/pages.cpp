#include "board/pages.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

// A file larger than this is shown only this far (it is still taken away).
constexpr std::size_t MaxShown = 64 * 1024;
constexpr char FilePrefix[] = "SXPAGE.";

// The node of a name SXPAGE.<n> (any case), or 0.
int PageNode(std::string_view name) {
    const std::size_t prefix = sizeof FilePrefix - 1;
    if (name.size() <= prefix || !EqualsUpperCase(name.substr(0, prefix), FilePrefix)) return 0;
    int n = 0;
    for (char c : name.substr(prefix)) {
        if (c < '0' || c > '9' || n > 255) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string TakeMessages(const ConfigRecord& config, int node) {
    const Str255 dosName = config.SystemDir + "\\" + FilePrefix + IntToText(static_cast<std::int16_t>(node), 0);
    std::string path;
    if (DosHostPath(dosName.view(), path, false) != DosOk) return {};
    DosFile f;
    f.name = dosName.str();
    f.fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f.fd < 0 || DosLockWrite(f, nullptr) != DosOk) return {};
    std::string text;
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) return {};
    // An empty file (a writer has just created it and waits for the lock)
    // is left to its writer.
    if (st.st_size == 0) return {};
    char buffer[8192];
    long n;
    while ((n = read(f.fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::min(static_cast<std::size_t>(n), MaxShown - text.size()));
    // Removed while the lock is held: a writer waiting for the lock finds
    // the name gone and appends to a new file there, so nothing is lost.
    if (unlink(path.c_str()) != 0) text.clear();
    DosClose(f);  // releases the lock
    return text;
}

PageWatch::~PageWatch() {
    if (fd_ >= 0) close(fd_);
}

bool PageWatch::Open(const ConfigRecord& config, std::string& error) {
    std::string folder;
    if (DosHostPath(config.SystemDir.view(), folder, false) != DosOk) {
        error = "olm-board: the system folder " + config.SystemDir.str() + " is not found";
        return false;
    }
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0) {
        error = "olm-board: cannot watch " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<int> PageWatch::Changed() {
    std::vector<int> nodes;
    alignas(inotify_event) char buffer[4096];
    long n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) nodes.push_back(-1);
            else if (event->len > 0)
                if (int node = PageNode(event->name)) nodes.push_back(node);
            at += static_cast<long>(sizeof(inotify_event) + event->len);
        }
    }
    return nodes;
}
