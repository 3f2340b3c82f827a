// Folder listings read once per run. A listing answers a name it holds at
// once; the open that follows finds out whether the file is still there. A
// name it lacks may have come since (another node's file, or the door's
// own), so a miss looks at the folder's modification time and reads the
// folder again when it has changed. A folder changed within the last
// moments may change again within the same time stamp, so its listing is
// read again on every miss until it has been quiet for a while.
#include "platform/dos/listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos/names.h"

namespace {

// File systems stamp folders in steps of up to 2 s (FAT, some network
// shares); a change within that step of the listing's read could go unseen.
constexpr long QuietSeconds = 2;

// A folder's entries packed one after another, each as its d_type byte,
// its length (a name has at most 255 bytes) and its name: a BBS folder
// holds a few files per node, and a listing of separate strings would cost
// every node's door tens of kB. The length spares a look for the name's end
// at every entry of every look-up.
struct Listing {
    bool read = false;  // the folder could be opened
    timespec stamp{};   // its modification time when read
    bool settled = false;
    std::string entries;
};

// One entry of a packed listing.
struct Entry {
    std::string_view name;
    unsigned char type;  // d_type
};

// Calls f(entry) for each entry in turn until it returns true.
template <class F>
void ForEachEntry(const Listing& l, F f) {
    for (std::size_t at = 0; at < l.entries.size();) {
        const char* p = l.entries.data() + at;
        const Entry e{std::string_view(p + 2, static_cast<unsigned char>(p[1])), static_cast<unsigned char>(p[0])};
        if (f(e)) return;
        at += e.name.size() + 2;
    }
}

std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
}

bool SameStamp(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Settled(const timespec& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - stamp.tv_sec > QuietSeconds;
}

unsigned changes = 0;

void Read(const std::string& folder, Listing& l) {
    ++changes;
    l = Listing{};
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    struct stat st;
    if (fstat(dirfd(d), &st) == 0) {
        l.stamp = st.st_mtim;
        l.settled = Settled(st.st_mtim);
    }
    while (const dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() > 255) continue;  // no file system here makes one
        l.entries.push_back(static_cast<char>(e->d_type));
        l.entries.push_back(static_cast<char>(name.size()));
        l.entries.append(name);
    }
    closedir(d);
    l.entries.shrink_to_fit();
    l.read = true;
}

// Whether the folder may hold entries its listing lacks.
bool Changed(const std::string& folder, const Listing& l) {
    if (!l.settled) return true;
    struct stat st;
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return l.read;
    return !l.read || !SameStamp(st.st_mtim, l.stamp);
}

bool IsFolder(const std::string& folder, const Entry& e) {
    if (e.type == DT_DIR) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    std::string path = (folder.empty() ? std::string() : folder.back() == '/' ? folder : folder + "/");
    path += e.name;
    return DosIsFolder(path.c_str());
}

// The entry named name (see DosListingFind). twin: whether the listing has
// any entry of that name, of whatever kind.
bool Find(const std::string& folder, const Listing& l, std::string_view name, bool wantFolder, std::string& found,
          bool& twin) {
    std::string_view best;
    bool any = false;
    twin = false;
    ForEachEntry(l, [&](const Entry& e) {
        if (!DosSameName(e.name, name)) return false;
        twin = true;
        if (wantFolder && !IsFolder(folder, e)) return false;
        if (!any || e.name == name || e.name < best) best = e.name;
        any = true;
        return e.name == name;
    });
    if (!any) return false;
    found = best;
    return true;
}

}  // namespace

DosListingAnswer DosListingFind(const std::string& folder, std::string_view name, bool wantFolder, std::string& found) {
    auto [it, fresh] = Listings().try_emplace(folder);
    Listing& l = it->second;
    if (fresh) Read(folder, l);
    bool twin = false;
    if (Find(folder, l, name, wantFolder, found, twin)) return DosListingAnswer::Found;
    if (!fresh && Changed(folder, l)) {
        Read(folder, l);
        if (Find(folder, l, name, wantFolder, found, twin)) return DosListingAnswer::Found;
    }
    if (!l.read) return DosListingAnswer::NoFolder;
    return twin ? DosListingAnswer::NoneAFolder : DosListingAnswer::Missing;
}

bool DosListingUnchanged(const std::string& folder) {
    const auto it = Listings().find(folder);
    return it != Listings().end() && it->second.read && !Changed(folder, it->second);
}

void DosListingsForget() {
    ++changes;
    Listings().clear();
}

unsigned DosListingsChanges() { return changes; }
