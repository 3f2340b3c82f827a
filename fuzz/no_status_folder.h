// Shared by the fuzz targets that start the machine: a run ended by a
// signal (libFuzzer's fork mode stops its workers so, and so does Ctrl-C)
// ends the session as the door ends one, and that writes the node's status
// file into the system folder. An empty folder name is the root of the
// drive, which is the host's root: the targets name a folder that does not
// exist instead, so the write is skipped as a failed one is and nothing is
// written outside the run's own temporary folder.
#pragma once

#include <string>

#include "fuzz/temp_folder.h"
#include "kit/session/globals.h"

inline void FuzzNoStatusFolder() { Config.SystemDir.Set(FuzzTempFolder("olmfuzz") + "/NOFOLDER"); }
