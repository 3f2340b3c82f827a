// The board's screens: display files in the BBS's BOARD folder (LOGON,
// GREETING, MENU, GOODBYE, each .PCB), written in the display language of
// the door's own files (@X colour codes, @CLS@, the caller's macros such as
// @USERNAME@ and @NODE@), so a sysop restyles the board as the door. Macros
// that act (pauses, delays, cursor moves) belong in doors, not here.
#pragma once

#include <string>
#include <string_view>

#include "kit/session/records.h"

// The display file name (LOGON, ...) expanded for the caller on a node;
// empty when the file is missing. Line ends stay as the file has them.
std::string BoardScreen(std::string_view name, const ConfigRecord& config, const DoorInfoRecord& caller);
// A text in the display language expanded for the caller.
std::string ExpandForCaller(std::string_view text, const ConfigRecord& config, const DoorInfoRecord& caller);
// An online message for the caller: its @X colour codes (the sysop's
// header and footer carry them) in colour, everything else as it was
// written. The lines are other callers' words, so no macro of theirs acts
// or shows this caller's data.
std::string MessageForCaller(std::string_view text, const DoorInfoRecord& caller);
