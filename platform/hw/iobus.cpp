// The I/O-port bus: dispatch of port reads and writes to mapped devices.
#include "platform/hw/iobus.h"

#include <algorithm>

// Keeps port ranges that never overlap, each tied to a device: Map refuses a clash, so Search can
// stop at the first range holding the port.
bool IoBus::Map(std::uint16_t first, std::uint16_t count, IoDevice* device) {
    if (count == 0 || device == nullptr) return false;
    // In 32 bits a range ending at port FFFFh gives 10000h instead of wrapping to 0.
    std::uint32_t end = std::uint32_t(first) + count;
    if (end > 0x10000) return false;
    for (const Range& r : ranges_) {
        std::uint32_t rEnd = std::uint32_t(r.first) + r.count;
        // Ends are exclusive: 3F8h with count 8 ends at 400h, so a range starting there still
        // fits.
        if (first < rEnd && r.first < end) return false;
    }
    ranges_.push_back({first, count, device});
    return true;
}

void IoBus::Unmap(IoDevice* device) {
    // One device may hold several ranges; all go at once.
    std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

bool IoBus::IsMapped(std::uint16_t port) const { return Find(port) != nullptr; }

const IoBus::Range* IoBus::Search(std::uint16_t port) const {
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        if (Holds(ranges_[i], port)) {
            last_ = i;
            return &ranges_[i];
        }
    }
    return nullptr;
}
