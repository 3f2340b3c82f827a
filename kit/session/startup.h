// Process start, StartKit and CloseKit.
#pragma once

// The process entry of the kit: console, UART reset, StartKit. Start-up
// reports end the process with exit code 1.
void KitMain(int argc, char** argv);
void StartKit(int argc, char** argv);
void CloseKit();
// The kit banner of the start-up reports and the 76-character rule.
extern const char* const KitBanner;
void WriteRule();
