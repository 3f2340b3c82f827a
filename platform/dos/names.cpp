// DOS name comparison, wildcards and error numbers shared by the layer.
#include "platform/dos/names.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool Match(std::string_view p, std::string_view n) {
    // Iterative glob with one backtrack point: linear in practice, no
    // recursion on patterns with many stars.
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && Fold(p[pi]) == Fold(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool DosSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool DosWildMatch(std::string_view pattern, std::string_view name) {
    if (Match(pattern, name)) return true;
    // "NAME.*" also finds NAME itself when it has no extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

int DosOpenError(int err) {
    switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosDiskWriteError;
    default:  // EACCES, EROFS, EPERM, EISDIR, ETXTBSY ...
        return DosAccessDenied;
    }
}

bool DosIsFolder(const char* hostPath) {
    struct stat st;
    return stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode);
}
