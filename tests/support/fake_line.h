// Host lines a test drives by hand, for the chip, driver and kit tests: the
// test queues what arrives, reads what was sent, sets the modem signals and
// reads back what the program asked of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/line/line.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

class FakeLine : public HostLine {
public:
    // A line whose send room never runs out: SendRoom says `room` whatever
    // was sent.
    FakeLine() = default;
    // A line with a send buffer of `size` bytes: sending spends room; a pump
    // (while pumpFrees is set) and a drain give it all back.
    explicit FakeLine(std::size_t size) : room(size), capacity(size), buffered_(true) {}

    std::deque<std::uint8_t> input;  // bytes still to arrive, in order
    std::string sent;                // every byte sent
    std::size_t room = 4096, capacity = 4096;
    bool pumpFrees = true;
    bool carrier = true, ring = false, cts = true, dsr = true;
    int pumps = 0, drains = 0;
    int dtrDrops = 0;            // times DTR went from on to off
    std::vector<bool> dtr, rts;  // every SetDtr and SetRts, in order
    struct Setup {
        unsigned long speed;
        int dataBits;
        char parity;
        int stopBits;
        // As "2400 8N1".
        std::string Text() const {
            return std::to_string(speed) + " " + std::to_string(dataBits) + parity + std::to_string(stopBits);
        }
    };
    std::vector<Setup> setups;  // every Configure, in order

    std::size_t InputCount() const override { return input.size(); }
    int PeekInput() const override { return input.empty() ? -1 : input.front(); }
    int ReadInput() override {
        if (input.empty()) return -1;
        int b = input.front();
        input.pop_front();
        return b;
    }
    std::size_t SendRoom() const override { return room; }
    void Send(const std::uint8_t* data, std::size_t n) override {
        sent.append(reinterpret_cast<const char*>(data), n);
        if (buffered_) room = n > room ? 0 : room - n;
    }
    void Pump() override {
        ++pumps;
        if (buffered_ && pumpFrees) room = capacity;
    }
    void Drain() override {
        ++drains;
        if (buffered_) room = capacity;
    }
    bool Carrier() override { return carrier; }
    bool Ring() override { return ring; }
    bool Cts() override { return cts; }
    bool Dsr() override { return dsr; }
    void SetDtr(bool on) override {
        if (dtrOn_ && !on) ++dtrDrops;
        dtrOn_ = on;
        dtr.push_back(on);
    }
    void SetRts(bool on) override { rts.push_back(on); }
    void Configure(unsigned long speed, int dataBits, char parity, int stopBits) override {
        setups.push_back({speed, dataBits, parity, stopBits});
    }
    int PollFd() const override { return -1; }
    short PollEvents() const override { return 0; }

private:
    bool buffered_ = false;
    bool dtrOn_ = true;
};

// The caller's side of a kit session's COM1 as text: bytes the caller types
// and every byte the caller received. The send room never runs out.
class CallerLine : public FakeLine {
public:
    std::string typed;     // bytes still to arrive from the caller
    std::string received;  // every byte sent to the caller

    std::size_t InputCount() const override { return typed.size(); }
    int PeekInput() const override { return typed.empty() ? -1 : static_cast<unsigned char>(typed[0]); }
    int ReadInput() override {
        int b = PeekInput();
        if (b >= 0) typed.erase(0, 1);
        return b;
    }
    std::size_t SendRoom() const override { return 1 << 20; }
    void Send(const std::uint8_t* data, std::size_t n) override {
        received.append(reinterpret_cast<const char*>(data), n);
    }
};

// Puts a new line of the given kind on COM `com` of the started machine,
// which owns it; the test keeps the pointer to drive it.
template <class Line = FakeLine>
Line* AttachFakeLine(int com, int base = -1, int irq = -1) {
    auto owned = std::make_unique<Line>();
    Line* line = owned.get();
    MachineAttachLine(com, std::move(owned), base, irq);
    return line;
}
