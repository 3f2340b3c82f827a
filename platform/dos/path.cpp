// DOS file names on the host: separators, drive letters and the
// case-insensitive lookup DOS names get.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

constexpr char DriveVariablePrefix[] = "TAVERN_DRIVE_";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool Exists(const std::string& path, bool wantFolder) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return !wantFolder || S_ISDIR(st.st_mode);
}

// The entry of folder whose name equals name but for case; the smallest such
// name when several differ only in case, so the choice does not depend on
// the order of the folder.
bool FindFolded(const std::string& folder, std::string_view name, bool wantFolder, std::string& found) {
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (!DosSameName(entry, name)) continue;
        if (wantFolder && !Exists(Join(folder, entry), true)) continue;
        if (!any || entry < found) found = std::string(entry);
        any = true;
    }
    closedir(d);
    return any;
}

// One component inside folder: the exact name when it exists, else its
// case-insensitive twin.
bool Lookup(const std::string& folder, std::string_view name, bool wantFolder, std::string& path) {
    std::string exact = Join(folder, name);
    if (Exists(exact, wantFolder)) {
        path = exact;
        return true;
    }
    std::string found;
    if (!FindFolded(folder, name, wantFolder, found)) return false;
    path = Join(folder, found);
    return true;
}

// The folder a drive letter stands for; false when TAVERN_DRIVE_X is unset.
bool DriveRoot(char letter, std::string& root) {
    std::string var = std::string(DriveVariablePrefix) + char(std::toupper(static_cast<unsigned char>(letter)));
    const char* value = std::getenv(var.c_str());
    if (!value || !*value) return false;
    root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return true;
}

std::vector<std::string_view> Components(std::string_view rest) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !IsSeparator(rest[j])) ++j;
        std::string_view part = rest.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    return parts;
}

}  // namespace

int DosHostPath(std::string_view dosName, std::string& hostPath, bool forCreate) {
    if (dosName.empty()) return DosFileNotFound;
    std::string folder;  // empty: the current directory
    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (!DriveRoot(rest[0], folder)) return DosPathNotFound;
        rest.remove_prefix(2);
        if (!DosIsFolder(folder.c_str())) return DosPathNotFound;
    } else if (IsSeparator(rest[0])) {
        folder = "/";
    }
    std::string start = folder;
    bool endsInFolder = IsSeparator(dosName.back()) || dosName.back() == ':';
    std::vector<std::string_view> parts = Components(rest);
    // The folders walked so far below the start, for "..": as on DOS, ".."
    // at the root of a drive stays there (so does ".." at "/"), and a name
    // cannot climb out of the drive's folder.
    const bool rooted = !folder.empty();
    std::vector<std::string> walked;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size() && !endsInFolder;
        if (parts[k] == "..") {
            if (!walked.empty()) {
                walked.pop_back();
                folder = walked.empty() ? start : walked.back();
            } else if (!rooted) {
                folder = Join(folder, "..");
                start = folder;
            }
            continue;
        }
        std::string next;
        if (Lookup(folder, parts[k], !last, next)) {
            folder = next;
            walked.push_back(folder);
            continue;
        }
        if (!last) return DosPathNotFound;
        if (!forCreate) return DosFileNotFound;
        folder = Join(folder, parts[k]);
    }
    hostPath = folder.empty() ? "." : folder;
    return DosOk;
}

bool DosDriveSetup(std::string& error) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string var = std::string(DriveVariablePrefix) + letter;
        const char* value = std::getenv(var.c_str());
        if (!value) continue;
        if (!*value) {
            error = var + " is empty; it must name a folder";
            return false;
        }
        if (!DosIsFolder(value)) {
            error = var + "=" + value + " is not an existing folder";
            return false;
        }
    }
    return true;
}

std::string DosUnsetDriveSetting(std::string_view dosName) {
    if (dosName.size() < 2 || dosName[1] != ':' || !std::isalpha(static_cast<unsigned char>(dosName[0]))) return {};
    std::string root;
    if (DriveRoot(dosName[0], root)) return {};
    return std::string(DriveVariablePrefix) + char(std::toupper(static_cast<unsigned char>(dosName[0])));
}
