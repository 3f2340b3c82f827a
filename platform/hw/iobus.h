// The PC's I/O-port bus: devices register for a range of port addresses
// and get the byte reads and writes of that range, relative to its start.
// A port where no device sits reads FFh and ignores writes, as on the ISA
// bus with nothing answering.
#pragma once

#include <cstdint>
#include <vector>

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual std::uint8_t Read(std::uint16_t offset) = 0;
    virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
};

constexpr std::uint8_t UnmappedPortValue = 0xFF;

class IoBus {
public:
    // Maps ports first .. first+count-1 to the device (not owned). False when
    // the range is empty, runs past FFFFh or overlaps a mapped range.
    bool Map(std::uint16_t first, std::uint16_t count, IoDevice* device);
    void Unmap(IoDevice* device);
    bool IsMapped(std::uint16_t port) const;

    std::uint8_t In(std::uint16_t port) {
        const Range* r = Find(port);
        return r == nullptr ? UnmappedPortValue : r->device->Read(static_cast<std::uint16_t>(port - r->first));
    }
    void Out(std::uint16_t port, std::uint8_t value) {
        if (const Range* r = Find(port)) r->device->Write(static_cast<std::uint16_t>(port - r->first), value);
    }

private:
    struct Range {
        std::uint16_t first;
        std::uint16_t count;
        IoDevice* device;
    };
    static bool Holds(const Range& r, std::uint16_t port) {
        return port >= r.first && std::uint32_t(port) < std::uint32_t(r.first) + r.count;
    }
    const Range* Find(std::uint16_t port) const {
        if (last_ < ranges_.size() && Holds(ranges_[last_], port)) return &ranges_[last_];
        return Search(port);
    }
    const Range* Search(std::uint16_t port) const;
    // A handful of devices: a linear search beats any index, and a driver
    // talks to one device many times in a row, so the last one found is
    // tried first.
    std::vector<Range> ranges_;
    mutable std::size_t last_ = 0;
};
