// The capture file LogDir\TAVCAP.<node>, open while CaptureOn is set.
#pragma once
#include <string_view>
// Opens the capture file: for appending when testName exists, else created
// empty. Checked: a failure ends the run with the runtime error.
void OpenCaptureFile(std::string_view name, std::string_view testName);
// LogDir + "\TAVCAP." + NodeNumber: the name the sysop keys use.
void OpenCaptureFileForNode();
void CloseCaptureFile(bool ignoreErrors);
void CaptureWrite(std::string_view text);
void CaptureWriteLine(std::string_view text);
bool CaptureIsOpen();
