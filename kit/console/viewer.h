// The local file viewer (Alt-V): the sysop shows a file to the caller.
#pragma once
// Asks the sysop for a file name on the local screen and shows the file to
// the caller with page pausing. Can end the run (inside its key waits).
void ViewLocalFile();
