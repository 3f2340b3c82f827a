// Saving and restoring the local screen, and the 25/50-line switch.
#pragma once
#include <cstdint>
struct SavedScreenBlock {
    std::uint8_t bytes[10002];
};
extern SavedScreenBlock* SavedScreen;  // the one shared holder
std::uint32_t ScreenSaveSize();
void SaveScreen(SavedScreenBlock*& holder);
void RestoreScreen(SavedScreenBlock*& holder);
void ToggleScreenLines();
