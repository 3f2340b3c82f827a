/*
 * Builds a throwaway BBS directory tree for a test and writes the binary records and text files a
 * door reads from it. The BbsTree constructor makes the folders but fills config and info in
 * memory only, so a test changes those records first and then calls the Write methods that put
 * them on disk. WriteAll covers one node's configuration, door information and string table;
 * WriteTwoNodeDoor adds two callers and the marker screens. All writing ends in WriteBytes, which
 * throws if a file cannot be opened.
 */
#include "tests/support/bbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp puts the unique name over the X's in place, so this must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/olmtest.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on a file system error, which in a destructor
    // would end the test program. Symlinks are removed themselves, not their targets.
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool SetModifiedSecondsAgo(const std::string& path, int secondsAgo) {
    const timespec t{time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {t, t};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

BbsTree::BbsTree(int node) {
    home = root.path + "/TAVERN";
    system = home + "/SYSTEM";
    text = home + "/TEXT";
    log = home + "/LOG";
    lang = home + "/LANG1";
    door = root.path + "/DOOR";
    for (const auto& d : {home, system, text, log, lang, door}) fs::create_directories(d);
    // Records start as all zero bytes, as the BBS writes them.
    ZeroRecord(config);
    ZeroRecord(info);

    SetText(config.BoardName, "The Tavern");
    SetText(config.SysopName, "Sysop Sam");
    SetText(config.BoardLocation, "Harbour Town");
    SetText(config.TextDir, text);
    SetText(config.SystemDir, system);
    SetText(config.ConfInfoDir, text);
    SetText(config.LogDir, log);
    config.ComDriver = 2;
    config.ComPort = 1;
    config.ComBaud = 0;
    config.ComParity = 'N';
    config.ComDataBits = 8;
    config.ComStopBits = 1;
    config.NodeCount = 4;
    config.StatusForeground = 15;
    config.StatusBackground = 1;
    config.AlertForeground = 14;
    config.Lines25 = 1;
    // Language 1's display files.
    CountedString<60> dir(lang);
    // Placed by byte offset: entry 1 starts one LanguageDirWidth past LanguageDirsOffset.
    std::memcpy(reinterpret_cast<unsigned char*>(&config) + LanguageDirsOffset + LanguageDirWidth * 1, &dir,
                sizeof dir);

    SetText(info.UserName, "ANN LEE");
    SetText(info.UserLocation, "PORTSMOUTH");
    SetText(info.Emulation, "ANS");
    SetText(info.LogonTime, "10:00:00");
    SetText(info.AccessGroup, "VIP");
    info.SecondsLeft = 3600;
    info.PageLength = 24;
    info.Language = 1;
    info.StatusLineOn = 1;
    info.NodeNumber = static_cast<std::uint8_t>(node);
}

// Relative names start at the temporary root, not at home: "screen.txt" lands beside TAVERN.
// Absolute paths pass unchanged, so callers can build on system or door.
std::string BbsTree::Path(const std::string& rel) const {
    if (!rel.empty() && rel[0] == '/') return rel;
    return root.path + "/" + rel;
}

static void WriteBytes(const std::string& path, const void* data, std::size_t n) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

void BbsTree::WriteConfig(int node) { WriteBytes(home + "/CONFIG." + std::to_string(node), &config, sizeof config); }

void BbsTree::WriteDoorInfo(int node, const char* name) {
    WriteBytes(system + "/" + name + "." + std::to_string(node), &info, sizeof info);
}

void BbsTree::WriteNodeStatus(int node, const NodeStatusRecord& rec, bool presence) {
    WriteBytes(system + "/NODE." + std::to_string(node), &rec, sizeof rec);
    // Without presence, a marker file already there stays.
    if (presence) WriteBytes(system + "/BBS" + std::to_string(node) + ".DAT", "", 0);
}

void BbsTree::AddCaller(int node, const char* name, const char* city, int status, const char* activity) {
    NodeStatusRecord rec;
    ZeroRecord(rec);
    SetText(rec.UserName, name);
    SetText(rec.UserLocation, city);
    rec.Status = static_cast<std::uint8_t>(status);
    SetText(rec.Activity, activity);
    rec.Baud = 38400;
    rec.SecondsLeft = 1800;
    WriteNodeStatus(node, rec);
}

void BbsTree::WriteStrings(int node, int language, const std::map<int, std::string>& texts, int records) {
    std::string bytes(static_cast<std::size_t>(records) * 256, '\0');
    // Text n fills the 256 bytes from (n - 1) * 256, so text 72 starts at byte 18176. Numbers
    // outside 1 to records are skipped, and records not given stay zero.
    for (const auto& [n, s] : texts) {
        if (n < 1 || n > records) continue;
        CountedString<255> cs(s);
        std::memcpy(&bytes[static_cast<std::size_t>(n - 1) * 256], &cs, 256);
    }
    WriteBytes(text + "/STRS" + std::to_string(language) + "." + std::to_string(node), bytes.data(), bytes.size());
}

void BbsTree::WriteFile(const std::string& path, const std::string& content) {
    std::string p = Path(path);
    fs::create_directories(fs::path(p).parent_path());
    WriteBytes(p, content.data(), content.size());
}

// A missing file reads as an empty string; use Exists to tell the two apart.
std::string BbsTree::ReadFile(const std::string& path) const {
    std::ifstream f(Path(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Links are followed, so a dangling one counts as missing.
bool BbsTree::Exists(const std::string& path) const { return fs::exists(Path(path)); }

void BbsTree::WriteAll(int node) {
    WriteConfig(node);
    WriteDoorInfo(node);
    WriteStrings(node, info.Language,
                 {{10, "@X0E Sysop"},
                  {11, "@X0B Caller"},
                  {71, "@X0FPress any key"},
                  {72, "@X0FMore (Y/n/ns)?"},
                  {73, "@X0AThe sysop is showing you a file."},
                  {74, "@X0AHere it comes:"},
                  {200, "@X0CYour time is almost up!"}});
}

// Each screen shows its own word, so a test can wait for it to know how far the door has got.
// Write a custom screen after this call, or it is replaced.
void BbsTree::WriteMarkerScreens() {
    const char* files[][2] = {
        {"OLMTOP.PCB", "TOP\r\n"},   {"OLMWTOP.PCB", "WTOP\r\n"},     {"OLMWMID.PCB", "MID @MCI1@\r\n"},
        {"OLMWBOT.PCB", "WBOT\r\n"}, {"OLMMID.PCB", "ASK "},          {"OLMEDIT.PCB", "EDIT\r\n"},
        {"OLMSEND.PCB", "SENT\r\n"}, {"OLMABORT.PCB", "ABORTED\r\n"}, {"OLMNOT.PCB", "NOT\r\n"},
    };
    for (const auto& f : files) WriteFile(door + "/" + f[0], f[1]);
}

void BbsTree::WriteTwoNodeDoor() {
    // These must be set before WriteAll, which writes the records as they stand.
    config.ComBaud = 38400;
    SetText(info.Emulation, "ANS");
    WriteAll(1);
    AddCaller(1, "ANN LEE", "PORTSMOUTH", 6, "Online");
    AddCaller(2, "RITA HAYES", "LEEDS", 26, "Main Board");
    WriteMarkerScreens();
}
