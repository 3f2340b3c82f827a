// Fuzz target for the line chat's word list: the input is a WORDWRAP.CFG
// and the keys the sysop types. The list the line chat reads has at most
// 25 entries, each watched text upper case without underscores and never
// empty, both words within the 45-character line; then the chat with that
// list takes the keys (the replacements matched as they are typed, the line
// wrapped) and ends at an ESC after them with the cursor on the screen.
// The keys are handed to the chat one pass each, as its reader gives the
// sysop's keys; the ESC after them comes through the chat's own reader and
// the whole key wait.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/holdback.h"
#include "fuzz/maxlen.h"
#include "fuzz/temp_folder.h"
#include "kit/console/chat.h"
#include "kit/console/linechat.h"
#include "kit/console/linechat_internal.h"
#include "kit/console/wordwrap.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/crt/console_state.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

constexpr unsigned char Esc = 27;
std::string listName;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    DosSetTestClock({2026, 1, 1, 12, 0, 0, 0}, 1.0);
    CrtSetMemAvailKb(640);
    AllocateKitBlocks();
    const std::string dir = FuzzTempFolder("fuzzwordwrap");
    Config.TextDir.Set(dir);
    // No folder for the node status: the chat's status write is skipped as
    // a failed one is, so that no file is written per input.
    Config.SystemDir.Set(dir + "/NOFOLDER");
    Config.LogDir.Set(dir);
    // The chat's banners are looked up here (and not found).
    const CountedString<60> language(dir);
    std::memcpy(reinterpret_cast<unsigned char*>(&Config) + LanguageDirsOffset + LanguageDirWidth * 1, &language,
                sizeof language);
    Config.Lines25 = 1;
    listName = dir + "/WORDWRAP.CFG";
    std::ofstream(listName, std::ios::binary);
    ThisNode = 1;
    FuzzSettleTempFolders();
}

// A session in local mode that has time and asks nothing of the sysop.
void FreshSession() {
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    Session->ScreenLines = 25;
    Session->SecondsAllowed = 36000;
    Session->TimeWarned = 1;
    std::memset(static_cast<void*>(&DoorInfo), 0, sizeof DoorInfo);
    DoorInfo.LocalMode = 1;
    DoorInfo.NodeNumber = 1;
    DoorInfo.LogonTime.Set("12:00");
    DoorInfo.SecondsLeft = 36000;
    DoorInfo.Emulation.Set("ANS");
    DoorInfo.PageLength = 24;
    CrtResetModel(25);
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckList(const ChatWordList& list) {
    Check(list.count >= 0 && list.count <= ChatWordLines);
    for (int i = 0; i < list.count; ++i) {
        const ChatWord& w = list.entry[i];
        Check(!w.from.empty());
        Check(w.from.size() + w.to.size() <= ChatWordLineWidth);
        for (char c : w.from.view()) Check(!(c >= 'a' && c <= 'z') && c != '_');
        for (char c : w.to.view()) Check(c != '_');
    }
}

// The sysop's words are shown again with their macros when the line wraps,
// so typed keys (and replacements) can make a pause there, which waits for
// a key: the sysop answers each with ESC. One key wraps at most one word,
// a Str255, and "@PAUSE" is six characters: the keyboard holds at least
// that many ESCs whenever a key is handed over.
constexpr std::size_t PausesPerKey = Str255::Capacity / 6;

void KeepPauseKeys() {
    while (BoundKeys().Size() < PausesPerKey) CrtPushKey(Esc);
}

// The keys still to type, and whether the chat asked past them.
std::string_view typing;
bool allTyped = false;

// Each pass hands the chat the next key as the sysop's, as the chat's
// reader does for a local key (the key reader starts the page's line count
// again for every key, so the chat never stops at a more prompt); after
// the last one the chat's own reader takes the ESC waiting in the keyboard.
ChatInput TypeNextKey(bool& ended) {
    KeepPauseKeys();
    if (typing.empty()) {
        allTyped = true;
        return ReadLineChatInput(ended);
    }
    Session->LinesShown = 1;
    Session->KeySource = KeyFromLocal;
    ChatInput in;
    TakeChatKey(in, ChatSpeaker::Sysop, static_cast<unsigned char>(typing.front()));
    typing.remove_prefix(1);
    return in;
}

}  // namespace

// A full list and a wrapped line fit in 256 bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=256");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    FuzzedDataProvider in(data, size);
    std::string list = in.ConsumeRandomLengthString(2048);
    HoldBackWaits(list);
    std::string keys = in.ConsumeRemainingBytesAsString();
    DosHoldFileContent(listName, list);

    FreshSession();

    // Every key but ESC (the end) and 0 (the start of a sysop's function key)
    // is typed as it is.
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](char c) { return c == char(Esc) || c == 0; }), keys.end());
    typing = keys;
    allTyped = false;
    // The list the chat reads is checked before the first key.
    LineChatWith(1, TypeNextKey, CheckList);
    Check(allTyped && typing.empty());
    Check(CrtWhereX() >= 1 && CrtWhereX() <= 80 && CrtWhereY() >= 1 && CrtWhereY() <= 25);
    return 0;
}
