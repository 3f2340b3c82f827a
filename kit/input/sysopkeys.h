// The sysop's function and Alt keys as tables: which action a scan code
// runs in each key reader and what the reader does after it. The key
// readers use them; a door has no need to.
#pragma once
#include <cstdint>

enum class SysopKeyReader : std::uint8_t { Main, Chat };  // GetKey, GetChatKey

// What a key reader does once a sysop key's action has run.
enum class AfterSysopKey : std::uint8_t {
    Return13,    // a chat ran: the reader gives a carriage return
    Wait,        // the reader waits for the next key
    ReturnZero,  // the reader gives no character
    Return27,    // the line chat's end key
};

struct SysopKey {
    std::uint8_t firstScan, lastScan;
    void (*action)(std::uint8_t scan);  // nullptr: nothing to do
    AfterSysopKey after;
};

// The entry of the reader's table for scan, or nullptr when the key is not
// assigned there.
const SysopKey* FindSysopKey(SysopKeyReader reader, std::uint8_t scan);

// Actions of the tables beyond the ones declared in keys.h.
void CycleStatusPage();                    // Alt-I
void SelectStatusPage(std::uint8_t scan);  // Alt-1 .. Alt-0
void ToggleDisplayFiles();                 // Alt-G
void ToggleSysopFlagS();                   // Alt-S
void ToggleSysopFlagC();                   // Alt-C, F7
void ToggleSysopFlagF();                   // Alt-F
