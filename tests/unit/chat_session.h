// A kit session for the chat tests: a small BBS tree, the kit started on it
// headless with a fast test clock, and a caller on COM1 whose line also
// plays the script. The script hands out the sysop's keys and the caller's
// bytes one at a time, each once the chat has taken the one before, so the
// two sides can alternate; checks run at their place in the script.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "kit/comm/uart.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "kit/session/startup.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"
#include "tests/support/bbs.h"
#include "tests/support/fake_line.h"

struct Turn {
    enum Kind { Local, LocalExtended, Caller, Check } kind;
    unsigned char key = 0;
    std::function<void()> check;
};

// The caller's line, which also plays the script: at a wait in which the
// chat has nothing left to take, the next turn is handed out.
class TurnLine : public CallerLine {
public:
    std::deque<Turn> turns;

    void Pump() override {
        if (!typed.empty() || CrtKeyPressed()) {
            quiet_ = 0;
            return;
        }
        if (++quiet_ < QuietPumps) return;
        quiet_ = 0;
        if (turns.empty()) {
            // A chat still running after its script ends: leave it.
            if (++idle_ > 1000) CrtPushKey(27);
            return;
        }
        Turn t = turns.front();
        turns.pop_front();
        switch (t.kind) {
        case Turn::Local: CrtPushKey(t.key); break;
        case Turn::LocalExtended: CrtPushExtendedKey(t.key); break;
        case Turn::Caller: typed += static_cast<char>(t.key); break;
        case Turn::Check: t.check(); break;
        }
    }

private:
    static constexpr int QuietPumps = 2;
    int quiet_ = 0, idle_ = 0;
};

class ChatSession : public ::testing::Test {
protected:
    BbsTree tree{1};
    TurnLine* line = nullptr;

    // The chat's own files, written into the tree before the kit starts.
    virtual void WriteChatFiles() = 0;

    void SetUp() override {
        ResetKitState();
        MachineStartHeadless();
        // A fast clock keeps the idle waits short; the caller has hours left.
        DosSetTestClock({2026, 12, 22, 10, 0, 0, 0}, 100.0);
        line = AttachFakeLine<TurnLine>(1);
        tree.config.ComBaud = 2400;
        tree.info.SecondsLeft = 100 * 3600;
        tree.WriteAll(1);
        WriteChatFiles();
        setenv("TAVERN", tree.home.c_str(), 1);
        UartReset();
        char prog[] = "olm", node[] = "1";
        char* argv[] = {prog, node, nullptr};
        StartKit(2, argv);
        line->received.clear();
    }
    void TearDown() override {
        EXPECT_TRUE(line->turns.empty()) << "the chat ended before its script";
        ResetKitState();
    }

    void Sysop(const std::string& keys) {
        for (char c : keys) line->turns.push_back({Turn::Local, static_cast<unsigned char>(c), {}});
    }
    void SysopKey(unsigned char scan) { line->turns.push_back({Turn::LocalExtended, scan, {}}); }
    void Caller(const std::string& bytes) {
        for (char c : bytes) line->turns.push_back({Turn::Caller, static_cast<unsigned char>(c), {}});
    }
    void Then(std::function<void()> check) { line->turns.push_back({Turn::Check, 0, std::move(check)}); }

    // The log has the sysop starting and then ending the chat of that name,
    // and the node's status record says the node is chatting (17).
    void ExpectChatLoggedAndNodeChatting(const std::string& chat) {
        std::string log = tree.ReadFile(tree.log + "/LOG1.TXT");
        std::size_t started = log.find("  Sysop started " + chat + ".\r\n");
        std::size_t ended = log.find("  Sysop ended " + chat + ".\r\n");
        ASSERT_NE(started, std::string::npos);
        ASSERT_NE(ended, std::string::npos);
        EXPECT_LT(started, ended);
        std::string node = tree.ReadFile(tree.system + "/NODE.1");
        ASSERT_EQ(node.size(), sizeof(NodeStatusRecord));
        EXPECT_EQ(static_cast<unsigned char>(node[offsetof(NodeStatusRecord, Status)]), 17);
    }
};

// `count` copies of `word`, one space between them.
inline std::string Words(int count, const std::string& word) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? " " : "") + word;
    return s;
}
