// Directory search for normal files, as DOS FindFirst does it for the kit's
// file-exists tests.
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

bool IsNormalFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

bool DosFindFirst(std::string_view pattern) {
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
    std::string_view namePart = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    if (namePart.empty() || Hidden(namePart)) return false;

    if (!HasWildcards(namePart)) {
        // A plain name needs no folder scan. The host path is needed only
        // for the test: one buffer serves every test of the run.
        static std::string host;
        if (DosHostPath(pattern, host, false) != DosOk) return false;
        return IsNormalFile(host) || (DosHostPathAgain(pattern, host, false) && IsNormalFile(host));
    }

    std::string folder = ".";
    if (cut != std::string_view::npos) {
        std::string_view folderPart = pattern.substr(0, cut + 1);
        if (HasWildcards(folderPart)) return false;
        if (DosHostPath(folderPart, folder, false) != DosOk) return false;
    }
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (!found) {
        const dirent* e = readdir(d);
        if (!e) break;
        std::string_view entry(e->d_name);
        if (Hidden(entry) || !DosWildMatch(namePart, entry)) continue;
        if (e->d_type == DT_REG) {
            found = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            found = IsNormalFile(folder + "/" + std::string(entry));
        }
    }
    closedir(d);
    return found;
}
