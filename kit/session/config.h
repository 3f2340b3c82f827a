// The configuration record (CONFIG.<node> in TAVERN) and the string table
// (STRS<language>.<node> in TextDir), both read once by StartKit.
#pragma once

#include <cstddef>
#include <string_view>

#include "kit/util/counted.h"

// Fills Config from CONFIG.<ThisNode>; returns the open's error number (the
// record stays zero) or 0. A short file ends the run (runtime error 100).
int ReadConfig();
// Fills the string blocks from the table of DoorInfo.Language; returns the
// open's error number, 1 when optional texts 151..200 are missing, or 0.
// A short table (fewer than 150 texts) ends the run (runtime error 100).
int LoadStringTable();
// Text n (1..200) of the string table; "STRINGBASE ERROR! INDEX OUT OF
// RANGE!" outside that; empty after a QUICK start.
Str255 GetText(int n);

// The DOS path of file `name` in the caller's language directory
// (Config.LanguageDirs of DoorInfo.Language).
Str255 LanguageFile(std::string_view name);

// Reads record 0 of a record file of size-byte records into target. An
// open that fails returns its error number and leaves target unchanged;
// the read and the close are checked (a short file ends the run with 100).
int ReadRecordFile(std::string_view dosName, void* target, std::size_t size);
