// Helpers the DOS layer shares between its files: DOS name comparison,
// wildcard matching, and the DOS error number of a host failure.
#pragma once

#include <string>
#include <string_view>

// DOS names compare without regard to the case of a..z.
bool DosSameName(std::string_view a, std::string_view b);
// DOS wildcard match of one name: "*" any run of characters, "?" one
// character, case-insensitive; a pattern ending in ".*" also matches a name
// without an extension ("*.*" matches every name, as on DOS).
bool DosWildMatch(std::string_view pattern, std::string_view name);
// The DOS error number for errno of a failed open.
int DosOpenError(int err);
// Opens a host file of the BBS's tree: without waiting, a regular file only,
// and for writing not through a symlink in the last part. 0 or a DOS error
// number (5 for anything that is not a regular file).
int DosOpenHostFile(const std::string& host, int flags, int& fd);
// For a host path (from DosHostPath) whose file is gone: the folder listings
// it came from may be out of date (the file went, or came back with its
// name in another case), so they are read again and the name is looked up
// once more. True, with the new path, when that gives another one.
bool DosHostPathAgain(std::string_view dosName, std::string& hostPath, bool forCreate);
// Whether the host path names an existing folder.
bool DosIsFolder(const char* hostPath);
// Fills f, being opened for reading from hostPath, with the bytes held for
// that path (DosHoldFileContent); false when none are held.
struct DosFile;
bool DosOpenHeld(DosFile& f, const std::string& hostPath);
