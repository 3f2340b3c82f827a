// DOS file names on the host: separators, drive letters and the
// case-insensitive lookup DOS names get.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"

namespace {

constexpr char DriveVariablePrefix[] = "TAVERN_DRIVE_";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Puts name at the end of the folder path, with a "/" between.
void Append(std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += name;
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

// The key of a found folder, built in one buffer kept for the run: every
// open looks its folders up, and a key of its own each time would be an
// allocation per folder per open.
const std::string& FolderKey(std::string_view folder, std::string_view name) {
    static std::string key;
    key.assign(folder);
    key += '\0';
    key += name;
    return key;
}

// Counts every folder found and every forgetting of them.
unsigned folderChanges = 0;

// One component inside folder, put at the end of folder: the exact name
// when it exists, else its case-insensitive twin. A folder that can be
// entered but not read still gives its files by their exact names (and
// clears listed: the answer came from the file system, not from the
// listings and the folders found). False, and folder as it was, when there
// is no such entry; missing is set when the folder's listing has no entry
// of that name at all (no file and no folder of it in any case).
bool Lookup(std::string& folder, std::string_view name, bool wantFolder, bool& listed, bool& missing) {
    const std::size_t base = folder.size();
    std::string found;
    if (!wantFolder) {
        DosListingAnswer a = DosListingFind(folder, name, false, found);
        if (a == DosListingAnswer::Missing) {
            missing = true;
            return false;
        }
        if (a == DosListingAnswer::NoFolder) {
            listed = false;
            Append(folder, name);
            struct stat st;
            if (stat(folder.c_str(), &st) != 0) {
                folder.resize(base);
                return false;
            }
            return true;
        }
        Append(folder, found);
        return true;
    }
    const std::string& key = FolderKey(folder, name);
    auto it = FoundFolders().find(key);
    if (it != FoundFolders().end()) {
        folder = it->second;
        return true;
    }
    std::string newKey = key;
    Append(folder, name);
    if (!IsFolder(folder)) {
        folder.resize(base);
        const DosListingAnswer a = DosListingFind(folder, name, true, found);
        if (a != DosListingAnswer::Found) {
            missing = a == DosListingAnswer::Missing;
            return false;
        }
        Append(folder, found);
    }
    FoundFolders().emplace(std::move(newKey), folder);
    ++folderChanges;
    return true;
}

// The setting that names a drive's folder, "TAVERN_DRIVE_X".
struct DriveVariable {
    char name[sizeof DriveVariablePrefix + 1];
    explicit DriveVariable(char letter) {
        std::memcpy(name, DriveVariablePrefix, sizeof DriveVariablePrefix - 1);
        name[sizeof DriveVariablePrefix - 1] = char(std::toupper(static_cast<unsigned char>(letter)));
        name[sizeof DriveVariablePrefix] = '\0';
    }
};

// Whether a drive's folder exists, looked at once per run.
bool DriveFolder(const std::string& root) {
    const std::string& key = FolderKey({}, root);
    if (FoundFolders().count(key)) return true;
    if (!DosIsFolder(root.c_str())) return false;
    FoundFolders().emplace(key, root);
    ++folderChanges;
    return true;
}

// Names looked up last, each with its answer, given again at once while
// nothing their answer rests on can have changed: the drive's setting, the
// folders found and the folder listings. A door opens the same few files
// again and again, and looks for the same missing ones (the banners, in
// every variant) as often.
struct KeptName {
    std::string dosName;
    std::string drive;  // the drive setting's value as it was, empty for a name without a drive
    std::string path;   // the host path, or for a missing name the folder whose listing lacks its part
    int answer = DosOk;
    unsigned folders = 0, listings = 0;
    bool used = false;
};

class KeptNames {
public:
    // dosName is never empty. Its last character is compared first: the
    // variants of one name (a banner's) differ there.
    const KeptName* Find(std::string_view dosName, const char* drive) const {
        for (const KeptName& n : names_)
            if (n.used && n.dosName.size() == dosName.size() && n.dosName.back() == dosName.back() &&
                n.dosName == dosName && n.folders == folderChanges && n.listings == DosListingsChanges() &&
                n.drive == drive)
                return &n;
        return nullptr;
    }
    int Keep(std::string_view dosName, const char* drive, const std::string& path, int answer) {
        KeptName& n = names_[next_];
        next_ = (next_ + 1) % Kept;
        n.dosName.assign(dosName);
        n.drive.assign(drive);
        n.path = path;
        n.answer = answer;
        n.folders = folderChanges;
        n.listings = DosListingsChanges();
        n.used = true;
        return answer;
    }

private:
    static constexpr std::size_t Kept = 8;
    KeptName names_[Kept];
    std::size_t next_ = 0;
};

// Names found whole from the listings and the folders found: that is the
// same answer the walk would give (a listing answers a name it holds, and
// the open that follows finds out whether the file is still there).
KeptNames foundNames;
// Names whose part the listing of their folder lacks, given again with one
// look at that folder: quiet and with the modification time it had when it
// was read (an entry made or removed since would have changed it). That is
// the look the walk itself makes at a miss; the walk is spared. A miss that
// rests on anything but a listing (a folder that cannot be read, an entry
// of the name that is no folder) walks every time.
KeptNames missingNames;

// The drive setting's value for a name with a drive letter, else "".
const char* DriveSetting(std::string_view dosName) {
    if (dosName.size() < 2 || dosName[1] != ':' || !std::isalpha(static_cast<unsigned char>(dosName[0]))) return "";
    const char* value = std::getenv(DriveVariable(dosName[0]).name);
    return value ? value : "";
}

// The folder a drive letter stands for; false when TAVERN_DRIVE_X is unset.
bool DriveRoot(char letter, std::string& root) {
    const char* value = std::getenv(DriveVariable(letter).name);
    if (!value || !*value) return false;
    root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return true;
}

// The parts of a name between its separators, without empty parts and
// ".", in a list kept for the run (a name is looked up at every open).
const std::vector<std::string_view>& Components(std::string_view rest) {
    static std::vector<std::string_view> parts;
    parts.clear();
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

// The path is built in hostPath itself. Each folder found is the one
// before it with a part added at its end, so going back up for ".." cuts
// the path to the length it had.
int DosHostPath(std::string_view dosName, std::string& hostPath, bool forCreate) {
    if (dosName.empty()) return DosFileNotFound;
    const char* drive = DriveSetting(dosName);
    if (const KeptName* n = foundNames.Find(dosName, drive)) {
        hostPath = n->path;
        return DosOk;
    }
    // A name whose last part is missing is no miss for making it.
    if (const KeptName* n = missingNames.Find(dosName, drive);
        n && (n->answer == DosPathNotFound || !forCreate) && DosListingUnchanged(n->path))
        return n->answer;
    bool listed = true;              // found whole from the listings and the folders found
    std::string& folder = hostPath;  // empty: the current directory
    folder.clear();
    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (!DriveRoot(rest[0], folder)) return DosPathNotFound;
        rest.remove_prefix(2);
        if (!DriveFolder(folder)) return DosPathNotFound;
    } else if (IsSeparator(rest[0])) {
        folder = "/";
    }
    std::size_t start = folder.size();
    bool endsInFolder = IsSeparator(dosName.back()) || dosName.back() == ':';
    const std::vector<std::string_view>& parts = Components(rest);
    // The folders walked so far below the start (as the lengths of their
    // paths), for "..": as on DOS, ".." at the root of a drive stays there
    // (so does ".." at "/"), and a name cannot climb out of the drive's
    // folder.
    const bool rooted = !folder.empty();
    static std::vector<std::size_t> walked;
    walked.clear();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size() && !endsInFolder;
        if (parts[k] == "..") {
            if (!walked.empty()) {
                walked.pop_back();
                folder.resize(walked.empty() ? start : walked.back());
            } else if (!rooted) {
                Append(folder, "..");
                start = folder.size();
            }
            continue;
        }
        bool missing = false;
        if (Lookup(folder, parts[k], !last, listed, missing)) {
            walked.push_back(folder.size());
            continue;
        }
        if (last && forCreate) {
            listed = false;
            Append(folder, parts[k]);
            continue;
        }
        const int answer = last ? DosFileNotFound : DosPathNotFound;
        if (!listed || !missing) return answer;
        return missingNames.Keep(dosName, drive, folder, answer);
    }
    if (folder.empty()) folder = ".";
    if (listed) foundNames.Keep(dosName, drive, folder, DosOk);
    return DosOk;
}

bool DosNamesKnownMissing(std::initializer_list<std::string_view> dosNames) {
    const std::string* folder = nullptr;
    for (const std::string_view name : dosNames) {
        if (name.empty()) return false;
        const KeptName* n = missingNames.Find(name, DriveSetting(name));
        if (!n || (folder && n->path != *folder)) return false;
        folder = &n->path;
    }
    return folder && DosListingUnchanged(*folder);
}

bool DosHostPathAgain(std::string_view dosName, std::string& hostPath, bool forCreate) {
    const std::string before = hostPath;
    DosListingsForget();
    return DosHostPath(dosName, hostPath, forCreate) == DosOk && hostPath != before;
}

void DosForgetFolders() {
    FoundFolders().clear();
    ++folderChanges;
    DosListingsForget();
}

bool DosDriveSetup(std::string& error) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string var = DriveVariable(letter).name;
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
