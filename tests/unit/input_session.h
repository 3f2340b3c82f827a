// A kit session for the input, watchdog and event tests: a small BBS tree,
// the kit started on it headless with the test clock, and optionally a
// caller on COM1 through a scripted line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/comm/uart.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "kit/session/startup.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/bbs.h"
#include "tests/support/fake_line.h"
#include "tests/support/screens.h"

inline DosDateTime At(int hour, int minute, int second) { return {2026, 12, 22, hour, minute, second, 0}; }

// The local screen's text, rows joined by newlines.
inline std::string LocalScreenText() {
    std::string s;
    for (int y = 1; y <= CrtScreenRows(); ++y) {
        s += LocalRowCells(y) + '\n';
    }
    return s;
}

// Written at the exit of a death test's child: the local screen (where the
// closing report is) and the clock, for the parent to match.
inline void ReportScreenAtExit() {
    DosDateTime t = DosNow();
    std::fprintf(stderr, "%s\nended at %02d:%02d\n", LocalScreenText().c_str(), t.hour, t.minute);
}

class InputSession : public ::testing::Test {
protected:
    BbsTree tree{1};
    CallerLine* caller = nullptr;

    void TearDown() override { ResetKitState(); }

    // Starts the kit at the given clock time. With a caller the node has a
    // UART port on COM1; without one the session runs in local mode.
    void Start(DosDateTime clock, bool withCaller = false, double rate = 1.0) {
        ResetKitState();
        MachineStartHeadless();
        DosSetTestClock(clock, rate);
        if (withCaller) {
            caller = AttachFakeLine<CallerLine>(1);
            tree.config.ComBaud = 2400;
        }
        tree.WriteAll(1);
        setenv("TAVERN", tree.home.c_str(), 1);
        UartReset();
        char prog[] = "olm", node[] = "1";
        char* argv[] = {prog, node, nullptr};
        StartKit(2, argv);
    }

    // Lets the line's bytes move into the driver and the driver's out.
    static void Settle() {
        for (int i = 0; i < 20; ++i) PlatformWait(0);
    }

    void Type(const std::string& bytes) {
        caller->typed += bytes;
        Settle();
    }
    std::string Received() {
        Settle();
        std::string r = caller->received;
        caller->received.clear();
        return r;
    }
};
