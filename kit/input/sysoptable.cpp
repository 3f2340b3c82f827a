// Which sysop key does what in GetKey and in the line chat's GetChatKey.
#include <cstdint>

#include "kit/console/linechat.h"
#include "kit/console/screen.h"
#include "kit/console/splitchat.h"
#include "kit/console/viewer.h"
#include "kit/input/keys.h"
#include "kit/input/scancodes.h"
#include "kit/input/sysopkeys.h"
#include "kit/session/closedoor.h"

namespace {
// The ends of one unbroken run of 20 scan codes, 0x54 to 0x67, which each table covers with a
// single entry.
constexpr std::uint8_t ShiftF1 = Scan::ShiftF1, CtrlF10 = Scan::CtrlF10;

// SysopKey::action passes the scan code, so each function here gives its action that signature;
// those that leave the parameter unnamed do the same whatever key led to them.
void LineChatLocal(std::uint8_t) { LineChat(1); }
void LineChatCaller(std::uint8_t) { LineChat(2); }
void SplitChatKey(std::uint8_t) { SplitChat(); }
void StatusLineKey(std::uint8_t) { ToggleStatusLine(); }
void EmulationKey(std::uint8_t) { SwitchEmulation(); }
void CycleKey(std::uint8_t) { CycleStatusPage(); }
void LinesKey(std::uint8_t) { ToggleScreenLines(); }
void FlagCKey(std::uint8_t) { ToggleSysopFlagC(); }
void FlagFKey(std::uint8_t) { ToggleSysopFlagF(); }
// Listed in ChatKeys only: with the Main reader, FindSysopKey gives nullptr for Alt-S.
void FlagSKey(std::uint8_t) { ToggleSysopFlagS(); }
void ViewKey(std::uint8_t) { ViewLocalFile(); }
void MoreTimeKey(std::uint8_t) { AddSysopTime(); }
void LessTimeKey(std::uint8_t) { TakeSysopTime(); }
void DisplayFilesKey(std::uint8_t) { ToggleDisplayFiles(); }
// CloseDoor ends the run, so the ReturnZero beside this action and ExitKey is never acted on.
void HangUpKey(std::uint8_t) { CloseDoor(0, "Sysop hangup.", true); }
void ExitKey(std::uint8_t) { CloseDoor(100, "Sysop exit.", false); }
void CaptureKey(std::uint8_t) { ToggleCapture(); }
// One entry serves 20 keys, so the code itself picks the macro: Ctrl-F1 is 0x5E, and 0x5E - 0x54
// gives index 10, the eleventh macro.
void MacroKey(std::uint8_t scan) { SendKeyMacro(scan); }
void PageKey(std::uint8_t scan) { SelectStatusPage(scan); }

using enum AfterSysopKey;

// The cursor keys are not listed: like every unassigned key with a scan
// code above 30 they give no character.
constexpr SysopKey MainKeys[] = {
    {Scan::F1, Scan::F1, LineChatLocal, Return13},
    {Scan::F2, Scan::F2, LineChatCaller, Return13},
    {Scan::F3, Scan::F3, SplitChatKey, Return13},
    {Scan::F10, Scan::F10, StatusLineKey, Wait},
    {Scan::AltA, Scan::AltA, EmulationKey, Wait},
    {Scan::AltI, Scan::AltI, CycleKey, Wait},
    {Scan::AltM, Scan::AltM, LinesKey, Wait},
    {Scan::AltC, Scan::AltC, FlagCKey, Wait},
    {Scan::F7, Scan::F7, FlagCKey, Wait},
    {Scan::AltV, Scan::AltV, ViewKey, ReturnZero},
    {Scan::PgUp, Scan::PgUp, MoreTimeKey, ReturnZero},
    {Scan::PgDn, Scan::PgDn, LessTimeKey, ReturnZero},
    {Scan::AltF, Scan::AltF, FlagFKey, Wait},
    {Scan::AltG, Scan::AltG, DisplayFilesKey, Wait},
    {Scan::AltH, Scan::AltH, HangUpKey, ReturnZero},
    {Scan::AltX, Scan::AltX, ExitKey, ReturnZero},
    {Scan::AltQ, Scan::AltQ, CaptureKey, Wait},
    {ShiftF1, CtrlF10, MacroKey, ReturnZero},
    {Scan::Alt1, Scan::Alt0, PageKey, Wait},
};

// In the line chat the reader returns after every sysop key; F1 ends the
// chat, and F2, F3, F7, Alt-I, Alt-M, Alt-G and the arrows do nothing.
constexpr SysopKey ChatKeys[] = {
    {Scan::F1, Scan::F1, nullptr, Return27},
    {Scan::F10, Scan::F10, StatusLineKey, ReturnZero},
    {Scan::AltA, Scan::AltA, EmulationKey, ReturnZero},
    {Scan::AltC, Scan::AltC, FlagCKey, ReturnZero},
    {Scan::AltF, Scan::AltF, FlagFKey, ReturnZero},
    {Scan::AltS, Scan::AltS, FlagSKey, ReturnZero},
    {Scan::AltH, Scan::AltH, HangUpKey, ReturnZero},
    {Scan::AltX, Scan::AltX, ExitKey, ReturnZero},
    {Scan::AltQ, Scan::AltQ, CaptureKey, ReturnZero},
    {Scan::Alt1, Scan::Alt0, PageKey, ReturnZero},
    {Scan::AltV, Scan::AltV, ViewKey, ReturnZero},
    {Scan::PgUp, Scan::PgUp, MoreTimeKey, ReturnZero},
    {Scan::PgDn, Scan::PgDn, LessTimeKey, ReturnZero},
    {ShiftF1, CtrlF10, MacroKey, ReturnZero},
};

// N is deduced from the array, so entries can be added to either table without a count to keep in
// step. The result points into a table that lasts for the whole run; nobody frees it.
template <std::size_t N>
const SysopKey* Find(const SysopKey (&table)[N], std::uint8_t scan) {
    // Both ends of a range count, and the first match wins. No ranges overlap within a table, so
    // the order is free until an entry is added inside another's range: it would have to stand
    // before that one.
    for (const SysopKey& key : table)
        if (scan >= key.firstScan && scan <= key.lastScan) return &key;
    // Not the same as an entry whose action is nullptr, such as F1 in ChatKeys, which still
    // carries an AfterSysopKey.
    return nullptr;
}
}  // namespace

const SysopKey* FindSysopKey(SysopKeyReader reader, std::uint8_t scan) {
    // Every value but Main gets ChatKeys, so a further reader would need its own branch here. Scan
    // code 0x3B gives LineChatLocal with Return13 for Main, but no action and Return27 for Chat.
    return reader == SysopKeyReader::Main ? Find(MainKeys, scan) : Find(ChatKeys, scan);
}
