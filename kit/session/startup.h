// Start-up and normal end of a door. A door's main calls KitMain first and
// CloseKit last; in between the records of globals.h are filled, the
// caller's line is open and the local screen has its status line.
#pragma once

// The whole start of a door: the machine from the TAVERN_* settings, the
// UART driver's reset, then StartKit. Ends the run (exit 1) on a bad setting.
void KitMain(int argc, char** argv);
// Reads TAVERN, the node number (argv[1]) and QUICK (argv[2]); fills Config,
// DoorInfo, the string table and *Session; opens the port and the capture
// file; draws the status line. Ends the run (exit 1) on a start-up error.
void StartKit(int argc, char** argv);
// The normal end: closes the capture file, releases the string table and
// *Session, closes the port without hanging up. The door then returns 0.
void CloseKit();
// The kit banner of the start-up reports.
extern const char* const KitBanner;
// Writes the 76-character rule of the console reports on the local screen.
void WriteRule();
