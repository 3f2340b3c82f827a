// The capture file LogDir\TAVCAP.<node>, open while CaptureOn is set: a copy
// of the caller's output without colour codes. The output path writes it;
// a door rarely needs these.
#pragma once
#include <string_view>
// Opens the capture file: for appending when testName exists, else created
// empty. Checked: a failure ends the run with the runtime error.
void OpenCaptureFile(std::string_view name, std::string_view testName);
// LogDir + "\TAVCAP." + NodeNumber: the name the sysop keys use. Reads
// Config.LogDir, DoorInfo.NodeNumber; a failure ends the run.
void OpenCaptureFileForNode();
// Writes what is buffered and closes; a failure ends the run unless
// ignoreErrors. Does not change DoorInfo.CaptureOn.
void CloseCaptureFile(bool ignoreErrors);
// Appends text (and CR LF) to the open capture file; buffered, and a failed
// write ends the run (runtime error 101).
void CaptureWrite(std::string_view text);
void CaptureWriteLine(std::string_view text);
// Whether the capture file is open.
bool CaptureIsOpen();
