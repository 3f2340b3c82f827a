// The screen dump: the model as a text file that a test or a sysop can
// read. Line 1 "cursor COL ROW rows N" (screen coordinates from 1), then N
// lines of 80 glyphs in UTF-8, then N lines of 160 hex digits, the
// attribute bytes of the cells.
#pragma once

#include <string>

class ScreenModel;

std::string FormatScreenDump(const ScreenModel& screen);
// Replaces the file's content in one step (a new file renamed over it), so
// a reader never sees half a dump. False when it could not be written.
bool WriteFileReplacing(const std::string& path, const std::string& content);
