// The host side of the console: the settings, the view in a terminal, the
// keys typed there, the screen dump and the lines left readable at the end.
#include "platform/crt/host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/crt/console_state.h"
#include "platform/crt/glyphs.h"
#include "platform/crt/host_view.h"
#include "platform/crt/keydecode.h"
#include "platform/crt/screen_dump.h"

namespace {
// The view is drawn at most this often; a burst of output is drawn once.
constexpr std::int64_t DrawIntervalMs = 20;
constexpr std::size_t ReadChunk = 4096;

struct Host {
    HostView view;
    std::FILE* out = nullptr;  // the view's terminal
    std::FILE* in = nullptr;
    bool ownFiles = false;  // opened here (a device), closed at the end
    int inputFd = -1;       // -1 without a view or once its terminal is gone
    KeyDecoder keys;
    std::int64_t lastDrawMs = -DrawIntervalMs;
    std::string dumpPath;
    bool ended = false;
};

Host& H() {
    static Host host;
    return host;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The glyphs need a UTF-8 locale; the user's if it is one.
void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool SetUpRows(std::string& error) {
    const std::string value = Env("TAVERN_SCREEN_ROWS");
    int rows = 25;
    if (!value.empty()) {
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        if (*end != '\0' || !ScreenModel::SupportedRows(int(n))) {
            error = "TAVERN_SCREEN_ROWS=" + value + ": the screen has 25, 30, 34, 43, 50 or 60 rows";
            return false;
        }
        rows = int(n);
    }
    BoundScreen().Reset(rows);
    BoundKeys().Clear();
    return true;
}

bool SetUpDump(std::string& error) {
    const std::string path = Env("TAVERN_SCREEN_DUMP");
    H().dumpPath.clear();
    if (path.empty()) return true;
    // Written once now, so that a path that cannot be written is reported
    // at start-up rather than lost at exit.
    if (!WriteFileReplacing(path, FormatScreenDump(BoundScreen()))) {
        error = "TAVERN_SCREEN_DUMP=" + path + ": cannot write the file: " + std::strerror(errno);
        return false;
    }
    H().dumpPath = path;
    return true;
}

bool StartView(std::FILE* out, std::FILE* in, const std::string& setting, std::string& error) {
    Host& h = H();
    UseUtf8Locale();
    std::string why;
    if (!h.view.Start(out, in, why)) {
        error = "TAVERN_CONSOLE=" + setting + ": cannot show the screen there: " + why;
        return false;
    }
    h.out = out;
    h.in = in;
    h.inputFd = fileno(in);
    return true;
}

bool OpenDevice(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "TAVERN_CONSOLE=" + path + ": cannot open the terminal: " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd)) {
        close(fd);
        error = "TAVERN_CONSOLE=" + path + ": not a terminal";
        return false;
    }
    int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* out = fdopen(fd, "w");
    std::FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!out || !in) {
        error = "TAVERN_CONSOLE=" + path + ": cannot open the terminal: " + std::strerror(errno);
        if (out) std::fclose(out);
        else close(fd);
        if (in) std::fclose(in);
        else if (inFd >= 0) close(inFd);
        return false;
    }
    if (!StartView(out, in, path, error)) {
        std::fclose(out);
        std::fclose(in);
        return false;
    }
    H().ownFiles = true;
    return true;
}

bool SetUpConsole(bool stdioLine, std::string& error) {
    const std::string value = Env("TAVERN_CONSOLE");
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (value.empty()) {
        // The default view is a convenience: where it cannot start, the
        // program runs without one.
        std::string ignored;
        if (terminal && !stdioLine) StartView(stdout, stdin, "tty", ignored);
        return true;
    }
    if (strcasecmp(value.c_str(), "none") == 0) return true;
    if (strcasecmp(value.c_str(), "tty") == 0) {
        if (stdioLine) {
            error = "TAVERN_CONSOLE=tty: standard input and output carry a COM line";
            return false;
        }
        if (!terminal) {
            error = "TAVERN_CONSOLE=tty: standard input and output are not a terminal";
            return false;
        }
        return StartView(stdout, stdin, value, error);
    }
    if (value[0] != '/') {
        error = "TAVERN_CONSOLE=" + value + ": use tty, none or the path of a terminal device";
        return false;
    }
    return OpenDevice(value, error);
}

void QueueKeys(const std::vector<unsigned char>& keys) {
    KeyQueue& queue = BoundKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0 && i + 1 < keys.size()) queue.PushExtended(keys[++i]);
        else queue.Push(keys[i]);
    }
}

// The view's terminal went away (its window closed): no more keys from it,
// and no poll that would report the hang-up over and over.
void InputLost() {
    Host& h = H();
    h.inputFd = -1;
}

void ReadTerminal(std::vector<unsigned char>& keys) {
    Host& h = H();
    unsigned char buf[ReadChunk];
    for (;;) {
        pollfd p{h.inputFd, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        if (!(p.revents & POLLIN)) {
            InputLost();
            return;
        }
        ssize_t n = read(h.inputFd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            InputLost();
            return;
        }
        h.keys.Feed(std::string_view(reinterpret_cast<const char*>(buf), std::size_t(n)), NowMs(), keys);
        if (std::size_t(n) < sizeof buf) return;
    }
}

void PrintLines(std::FILE* to) {
    for (const std::string& line : BoundScreen().Lines().Lines()) {
        const std::string text = GlyphText(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), to);
    }
    std::fflush(to);
}
}  // namespace

bool CrtHostSetup(bool stdioLine, std::string& error) {
    // The view comes last: a setting refused after it would leave the
    // terminal taken over.
    return SetUpRows(error) && SetUpDump(error) && SetUpConsole(stdioLine, error);
}

int CrtInputFd() { return H().inputFd; }

void CrtHostInput() {
    Host& h = H();
    if (!h.view.Active()) return;
    std::vector<unsigned char> keys;
    if (h.inputFd >= 0) ReadTerminal(keys);
    h.keys.Expire(NowMs(), keys);
    QueueKeys(keys);
    CrtHostRefresh(false);
}

int CrtInputTimeoutMs() {
    Host& h = H();
    if (!h.view.Active()) return -1;
    const std::int64_t now = NowMs();
    int timeout = h.keys.TimeoutMs(now);
    if (h.view.Changed(BoundScreen())) {
        std::int64_t due = h.lastDrawMs + DrawIntervalMs - now;
        int drawIn = due > 0 ? int(due) : 0;
        if (timeout < 0 || drawIn < timeout) timeout = drawIn;
    }
    return timeout;
}

void CrtHostRefresh(bool force) {
    Host& h = H();
    if (!h.view.Active()) return;
    const std::int64_t now = NowMs();
    if (!force && now - h.lastDrawMs < DrawIntervalMs) return;
    if (!h.view.Changed(BoundScreen())) return;
    h.view.Draw(BoundScreen(), now);
    h.lastDrawMs = now;
}

void CrtWriteDump() {
    Host& h = H();
    if (!h.dumpPath.empty()) WriteFileReplacing(h.dumpPath, FormatScreenDump(BoundScreen()));
}

void CrtHostEnd() {
    Host& h = H();
    if (h.ended) return;
    h.ended = true;
    if (!h.view.Active()) {
        PrintLines(stderr);
        return;
    }
    h.view.End();
    h.inputFd = -1;
    PrintLines(h.out);
    if (h.ownFiles) {
        std::fclose(h.out);
        std::fclose(h.in);
    }
}
