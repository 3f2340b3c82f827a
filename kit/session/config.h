// The configuration record and the string table.
#pragma once

#include <cstddef>
#include <string_view>

#include "kit/util/counted.h"

int ReadConfig();
int LoadStringTable();
Str255 GetText(int n);

// The DOS path of file `name` in the caller's language directory.
Str255 LanguageFile(std::string_view name);

// Reads record 0 of a record file of size-byte records into target. An
// open that fails returns its error number and leaves target unchanged;
// the read and the close are checked (a short file ends the run with 100).
int ReadRecordFile(std::string_view dosName, void* target, std::size_t size);
