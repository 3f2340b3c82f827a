// DOS file names on the host: separators, drive letters and the
// case-insensitive lookup DOS names get.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"

namespace {

constexpr char DriveVariablePrefix[] = "TAVERN_DRIVE_";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Folders found once stay found for the run (a BBS's folders do not come
// and go while a door runs), keyed by the folder looked in and the name as
// written; the files in them are looked up in the folder's listing.
std::unordered_map<std::string, std::string>& FoundFolders() {
    static std::unordered_map<std::string, std::string> found;
    return found;
}

// One component inside folder: the exact name when it exists, else its
// case-insensitive twin. A folder that can be entered but not read still
// gives its files by their exact names.
bool Lookup(const std::string& folder, std::string_view name, bool wantFolder, std::string& path) {
    std::string found;
    if (!wantFolder) {
        DosListingAnswer a = DosListingFind(folder, name, false, found);
        if (a == DosListingAnswer::Missing) return false;
        if (a == DosListingAnswer::NoFolder) {
            struct stat st;
            if (stat(Join(folder, name).c_str(), &st) != 0) return false;
            found = name;
        }
        path = Join(folder, found);
        return true;
    }
    std::string key = folder;
    key += '\0';
    key += name;
    auto it = FoundFolders().find(key);
    if (it != FoundFolders().end()) {
        path = it->second;
        return true;
    }
    std::string exact = Join(folder, name);
    if (IsFolder(exact)) {
        path = exact;
    } else {
        if (DosListingFind(folder, name, true, found) != DosListingAnswer::Found) return false;
        path = Join(folder, found);
    }
    FoundFolders().emplace(std::move(key), path);
    return true;
}

// Whether a drive's folder exists, looked at once per run.
bool DriveFolder(const std::string& root) {
    std::string key = std::string(1, '\0') + root;
    if (FoundFolders().count(key)) return true;
    if (!DosIsFolder(root.c_str())) return false;
    FoundFolders().emplace(std::move(key), root);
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
        if (!DriveFolder(folder)) return DosPathNotFound;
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

void DosForgetFolders() {
    FoundFolders().clear();
    DosListingsForget();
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
