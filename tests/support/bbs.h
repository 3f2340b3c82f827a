// Test fixtures: a BBS tree in a temporary folder, written straight from the
// record layouts, for tests that run the kit or the real binaries on it.
#pragma once

#include <map>
#include <string>

#include "kit/session/records.h"

// A temporary folder removed with everything in it at the end of the test.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Sets path's modification (and access) time that many seconds back: a
// folder the DOS layer takes as quiet since then. False when it cannot.
bool SetModifiedSecondsAgo(const std::string& path, int secondsAgo);

// A small BBS: home (CONFIG.n), SYSTEM (node status, door information,
// online-message files, events), TEXT (string tables, WORDWRAP.CFG,
// CONFCFG), LOG, LANG (display files of language 1) and DOOR (the door's
// current directory). Directories are written into the records as host
// paths, which the DOS layer takes as names with "/" separators.
struct BbsTree {
    TempDir root;
    std::string home, system, text, log, lang, door;
    ConfigRecord config{};
    DoorInfoRecord info{};

    // Sensible defaults: 4 nodes, local screen 25 lines, status colours,
    // status line on, ANSI caller "ANN LEE" on node `node`, 60 minutes left,
    // logged on at the test clock's start (10:00:00), no port (ComBaud 0).
    explicit BbsTree(int node = 1);

    std::string Path(const std::string& rel) const;  // root + "/" + rel
    void WriteConfig(int node);                      // home/CONFIG.<node>
    void WriteDoorInfo(int node, const char* name = "TAVDOOR");
    void WriteNodeStatus(int node, const NodeStatusRecord& rec, bool presence = true);
    // A node with a caller: status record with name, city and status code.
    void AddCaller(int node, const char* name, const char* city, int status, const char* activity = "");
    // String table STRS<lang>.<node> with `records` records; texts by number.
    void WriteStrings(int node, int language, const std::map<int, std::string>& texts, int records = 200);
    void WriteFile(const std::string& path, const std::string& content);  // absolute or root-relative
    std::string ReadFile(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // Writes CONFIG, TAVDOOR and a string table with texts 10, 11, 71-74, 200.
    void WriteAll(int node = 1);
    // The door's display files as short markers the caller's bytes show:
    // TOP, WTOP, "MID <entry 1>" per node, WBOT, the question "ASK ", EDIT,
    // SENT, ABORTED and NOT.
    void WriteMarkerScreens();
    // The door of the fault tests: a port node (38400 baud), an ANSI caller
    // ANN LEE on node 1 (status 6), RITA HAYES on node 2 (status 26), the
    // files of WriteAll and the marker screens.
    void WriteTwoNodeDoor();
};

// Makes a record's counted string from UTF-8-free test text.
template <std::size_t N>
inline void SetText(CountedString<N>& field, const std::string& s) {
    field.Set(s);
}
