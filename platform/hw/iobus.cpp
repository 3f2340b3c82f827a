// The I/O-port bus: dispatch of port reads and writes to mapped devices.
#include "platform/hw/iobus.h"

#include <algorithm>

bool IoBus::Map(std::uint16_t first, std::uint16_t count, IoDevice* device) {
    if (count == 0 || device == nullptr) return false;
    std::uint32_t end = std::uint32_t(first) + count;
    if (end > 0x10000) return false;
    for (const Range& r : ranges_) {
        std::uint32_t rEnd = std::uint32_t(r.first) + r.count;
        if (first < rEnd && r.first < end) return false;
    }
    ranges_.push_back({first, count, device});
    return true;
}

void IoBus::Unmap(IoDevice* device) {
    std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

bool IoBus::IsMapped(std::uint16_t port) const { return Find(port) != nullptr; }

const IoBus::Range* IoBus::Find(std::uint16_t port) const {
    for (const Range& r : ranges_) {
        if (port >= r.first && std::uint32_t(port) < std::uint32_t(r.first) + r.count) return &r;
    }
    return nullptr;
}

std::uint8_t IoBus::In(std::uint16_t port) {
    const Range* r = Find(port);
    if (r == nullptr) return UnmappedPortValue;
    return r->device->Read(static_cast<std::uint16_t>(port - r->first));
}

void IoBus::Out(std::uint16_t port, std::uint8_t value) {
    const Range* r = Find(port);
    if (r != nullptr) r->device->Write(static_cast<std::uint16_t>(port - r->first), value);
}
