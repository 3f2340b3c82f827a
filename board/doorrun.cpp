#include "board/doorrun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string LineSetting(int fd, bool utf8) {
    return "nullmodem socket:" + std::to_string(fd) + " telnet:1 utf8:" + (utf8 ? "1" : "0");
}

}  // namespace

std::string DoorProgram(const std::string& door) {
    if (!door.empty()) return door;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<std::size_t>(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + "olm";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "olm";
}

pid_t StartDoor(const std::string& program, int node, int socketFd, bool utf8, std::string& error) {
    const std::string line = LineSetting(socketFd, utf8);
    const std::string nodeText = std::to_string(node);
    // Everything the child needs is made before the fork.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(nodeText.c_str()), nullptr};
    int report[2];  // the child writes errno here when exec fails
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot start the door: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // Its own process group: a Ctrl-C in the board's terminal is the
        // board's to handle, which ends its doors as hang-ups.
        setpgid(0, 0);
        // The socket is the only descriptor of the board the door keeps;
        // its standard files are empty (no view: its local lines would
        // mix with the board's own).
        int fd = socketFd > 2 ? socketFd : fcntl(socketFd, F_DUPFD, 3);
        fcntl(fd, F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        for (int std = 0; std <= 2 && null >= 0; ++std) dup2(null, std);
        setenv("TAVERN_COM1", (fd == socketFd ? line : LineSetting(fd, utf8)).c_str(), 1);
        setenv("TAVERN_CONSOLE", "none", 1);
        execvp(argv[0], argv);
        const int err = errno;
        if (write(report[1], &err, sizeof err) < 0) {}
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        error = std::string("cannot start the door: ") + std::strerror(errno);
        close(report[0]);
        return -1;
    }
    int err = 0;
    ssize_t got;
    do got = read(report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof err) {
        error = "cannot run " + program + ": " + std::strerror(err);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return pid;
}
