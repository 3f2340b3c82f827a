// The key readers: every byte from the caller and every key of the local
// keyboard comes through WaitChar, and the session is supervised while it
// waits.
#include "kit/input/keys.h"

#include <cstdint>

#include "kit/comm/port.h"
#include "kit/console/statusline.h"
#include "kit/input/sysopkeys.h"
#include "kit/input/watchdog.h"
#include "kit/session/closedoor.h"
#include "kit/session/globals.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace {
constexpr int InactiveMinutes = 5;  // minute changes a wait may see
constexpr unsigned char Esc = 27, Bell = 7;

bool IsPassedCode(unsigned char k) { return k >= 1 && k <= 30; }

// Reads the scan code of the local extended key whose 0 byte WaitChar gave
// and carries out its action. The key for the reader: the scan code itself
// in GetKey, 0 in GetChatKey, unless the key's entry says otherwise; done
// is cleared when the reader is to wait for the next key.
unsigned char RunLocalExtendedKey(SysopKeyReader reader, bool& done) {
    unsigned char scan = CrtReadKey();
    const SysopKey* key = FindSysopKey(reader, scan);
    if (key && key->action) key->action(scan);
    unsigned char k = reader == SysopKeyReader::Main ? scan : 0;
    if (key) {
        switch (key->after) {
        case AfterSysopKey::Return13: k = 13; break;
        case AfterSysopKey::Wait: done = false; break;
        case AfterSysopKey::ReturnZero: k = 0; break;
        case AfterSysopKey::Return27: k = Esc; break;
        }
    }
    DrawStatusLine();
    return k;
}
}  // namespace

// The minute count belongs to one call: every byte received starts the
// inactivity count again. The remembered minute starts at 0, so the first
// pass counts as a change unless the clock is in minute 0.
unsigned char WaitChar() {
    int changes = 0;
    int minute = 0;
    for (;;) {
        int now = DosNow().minute;
        if (now != minute) {
            ++changes;
            minute = now;
            if (changes > InactiveMinutes) CloseDoor(0, "User timeout", true);
        }
        CheckTimeLeft();
        if (PortCharReady() && PortCarrier()) {
            unsigned char b = PortRead();
            Session->KeySource = KeyFromCaller;
            return b;
        }
        if (Watchdog()) {
            unsigned char b = CrtReadKey();
            Session->KeySource = KeyFromLocal;
            return b;
        }
        // The wait ends at once for a byte from the caller, a local key, a
        // connection, a hang-up or a signal; what no event announces comes
        // at the moment KeyWaitMs names.
        PlatformWait(KeyWaitMs());
    }
}

// The caller's cursor keys (ESC [ x) and ESC with any one following byte
// give no character; the sysop's keys act here and give 0, 13 after a chat,
// or the scan code of an unassigned key when it lies within 1 to 30.
unsigned char GetKey() {
    Session->LinesShown = 1;
    for (;;) {
        bool done = true;
        unsigned char k = WaitChar();
        // Only the 0 byte of a local extended key has a scan code behind it.
        bool extended = Session->KeySource == KeyFromLocal && k == 0;
        if (Session->KeySource == KeyFromCaller && k == Esc) {
            unsigned char next = WaitChar();
            if (next == '[') next = WaitChar();
            // A local key that ends the caller's sequence is swallowed with
            // it; a normal one is never read as a scan code, which would
            // wait unsupervised for another key and could act as Alt-H or
            // Alt-X.
            extended = Session->KeySource == KeyFromLocal && next == 0;
            k = 0;
        }
        if (extended) {
            k = RunLocalExtendedKey(SysopKeyReader::Main, done);
            if (!IsPassedCode(k)) k = 0;
        }
        if (k == Esc || k == Bell) k = 0;
        if (done) return k;
    }
}

// The line chat's reader: bytes come back unchanged, ESC and BEL included;
// F1 gives 27, which ends the chat, and every other sysop key gives 0.
unsigned char GetChatKey() {
    Session->LinesShown = 1;
    unsigned char k = WaitChar();
    if (Session->KeySource == KeyFromLocal && k == 0) {
        bool done = true;
        k = RunLocalExtendedKey(SysopKeyReader::Chat, done);
    }
    return k;
}
