// tavrec: writes the BBS's binary record files (configuration, door
// information, node status, string table) from readable text and prints
// any such file back as that text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fields.h"
#include "tools/textform.h"

namespace {

// Runs the command line: main looks up the kind and passes it to Write, Read or Template, whose
// result becomes the exit status. Write parses the whole text in memory before it touches the
// target, so an error in the text leaves an existing file as it was. Read and Template go the
// other way, through FormatRecordText to standard output. System failures are reported from errno,
// which must still belong to the failed call when SystemError runs.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;  // bad text, or a file that could not be read or written
constexpr int ExitUsage = 2;

constexpr char Usage[] =
    "usage: tavrec write KIND FILE [TEXT]   make FILE from the text form (TEXT or standard input)\n"
    "       tavrec read KIND FILE           print FILE in the text form\n"
    "       tavrec template KIND            print the text form of an empty record\n"
    "KIND is config (CONFIG.<node>), doorinfo (TAVDOOR.<node>, SXDOOR.<node>),\n"
    "node (NODE.<n>) or strings (STRS<language>.<node>).\n"
    "The text form has one \"Name = value\" a line; see docs/record-tool.md.\n";

int Complain(const std::string& what) {
    std::fprintf(stderr, "tavrec: %s\n", what.c_str());
    return ExitFailed;
}

std::string SystemError(const std::string& file) { return file + ": " + std::strerror(errno); }

// Appends to out until end of file. The limit is tested after each append, so exactly limit bytes
// are accepted and a refused input may have grown out past it by up to one buffer.
bool ReadAll(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            // Gives the callers' SystemError a fitting reason, since no system call failed here.
            errno = EFBIG;
            return false;
        }
    }
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of 0
// counts as failure, or the loop could spin forever.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes the whole file under a temporary name beside it and renames it into
// place, so a failure never leaves a half-written or emptied record file.
bool ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    // The same directory means the same file system, which rename needs to replace the target in
    // one step.
    std::string tmp = path + ".tavrec-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = SystemError(path);
        return false;
    }
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates the file for its owner alone; this gives it the mode of an ordinary new
    // file, 0644 under a mask of 022.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes.data(), bytes.size());
    // close and unlink below may change errno, so the first failure's value is kept for the
    // message.
    int saved = errno;
    // The descriptor is closed in any case, but a close error counts only if nothing failed
    // earlier.
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = saved;
        error = SystemError(path);
    }
    return ok;
}

int Write(const RecordKind& kind, const std::string& file, const char* textFile) {
    std::string text;
    bool fromStdin = !textFile || std::strcmp(textFile, "-") == 0;
    int fd = fromStdin ? STDIN_FILENO : open(textFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Complain(SystemError(textFile));
    // The text form is much longer than the bytes it describes (an escaped character alone takes
    // four), hence the larger limit.
    bool ok = ReadAll(fd, text, 64 * MaxRecordFileSize);
    if (!ok) return Complain(SystemError(fromStdin ? "standard input" : textFile));
    if (!fromStdin) close(fd);

    std::vector<std::uint8_t> bytes;
    TextFormError error;
    if (!ParseRecordText(kind, text, bytes, error)) return Complain(DescribeError(error));
    std::string problem;
    if (!ReplaceFile(file, bytes, problem)) return Complain(problem);
    return ExitOk;
}

int Read(const RecordKind& kind, const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Complain(SystemError(file));
    std::string data;
    bool ok = ReadAll(fd, data, MaxRecordFileSize);
    close(fd);
    if (!ok) return Complain(SystemError(file));
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    std::string text = FormatRecordText(kind, bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk or closed pipe may only show at the flush.
    if (std::fflush(stdout) != 0) return Complain(SystemError("standard output"));
    return ExitOk;
}

int Template(const RecordKind& kind) {
    // Zero bytes at the default size: the strings kind prints "Records = 200" and the others no
    // size line.
    std::string text = FormatRecordText(kind, std::vector<std::uint8_t>(kind.defaultSize, 0));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? ExitOk : Complain(SystemError("standard output"));
}

int BadUsage(const std::string& problem) {
    std::fprintf(stderr, "tavrec: %s\n%s", problem.c_str(), Usage);
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is a single argument, so it has to be recognized before the count is checked.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::fputs(Usage, stdout);
        return ExitOk;
    }
    if (args.size() < 2) return BadUsage("missing command or kind");
    const RecordKind* kind = FindRecordKind(args[1]);
    if (!kind) return BadUsage("unknown kind " + args[1]);
    const std::string& cmd = args[0];
    if (cmd == "write" && (args.size() == 3 || args.size() == 4))
        return Write(*kind, args[2], args.size() == 4 ? args[3].c_str() : nullptr);
    if (cmd == "read" && args.size() == 3) return Read(*kind, args[2]);
    if (cmd == "template" && args.size() == 2) return Template(*kind);
    // A known command that gets this far had the wrong number of arguments.
    if (cmd != "write" && cmd != "read" && cmd != "template") return BadUsage("unknown command " + cmd);
    return BadUsage("wrong number of arguments for " + cmd);
}
