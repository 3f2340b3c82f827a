// The kit's global records, its heap blocks and the MciList.
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"

#include <cstring>

ConfigRecord Config;
DoorInfoRecord DoorInfo;
SessionRecord* Session = nullptr;
std::uint8_t ThisNode = 0;
bool QuickStart = false;
KitBlockTable* KitBlocks = nullptr;

namespace {

// Sizes of string blocks 1..4: texts 1..50, 51..99, 100..150, 151..200.
constexpr std::size_t StringBlockBytes[StringBlockCount] = {50 * 256, 49 * 256, 51 * 256, 50 * 256};

// The head cell of the MciList; KitBlocks slot 1 points at it while the
// kit runs. The list is empty outside one display file's use.
MciHead MciList{nullptr};

}  // namespace

std::size_t StringBlockSize(int block) { return StringBlockBytes[block]; }

void AllocateKitBlocks() {
    KitBlocks = new KitBlockTable{};
    KitBlocks->slot[SlotMciList] = &MciList;
    Session = new SessionRecord;
    KitBlocks->slot[SlotSession] = Session;
    // The blocks start with every text empty: a table that is not loaded
    // (QUICK) or loaded only in part reads as empty texts.
    for (int b = 0; b < StringBlockCount; ++b)
        KitBlocks->slot[SlotStrings1 + b] = new unsigned char[StringBlockBytes[b]]();
}

void ReleaseKitBlocks() {
    if (KitBlocks == nullptr) return;
    for (int b = 0; b < StringBlockCount; ++b) {
        delete[] static_cast<unsigned char*>(KitBlocks->slot[SlotStrings1 + b]);
        KitBlocks->slot[SlotStrings1 + b] = nullptr;
    }
    delete Session;
    Session = nullptr;
    delete KitBlocks;
    KitBlocks = nullptr;
}

void MciAdd(const Str255& text) {
    MciEntry* entry = new MciEntry{text, nullptr};
    MciEntry** link = &MciList.first;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
}

const MciEntry* MciGet(int n) {
    if (n < 1) return nullptr;
    const MciEntry* e = MciList.first;
    for (int i = 1; e != nullptr && i < n; ++i) e = e->next;
    return e;
}

void MciRelease() {
    MciEntry* e = MciList.first;
    while (e != nullptr) {
        MciEntry* next = e->next;
        delete e;
        e = next;
    }
    MciList.first = nullptr;
}

void ResetKitState() {
    MciRelease();
    ReleaseKitBlocks();
    // A SessionRecord made without the blocks (a test of one module) goes too.
    delete Session;
    Session = nullptr;
    std::memset(static_cast<void*>(&Config), 0, sizeof Config);
    std::memset(static_cast<void*>(&DoorInfo), 0, sizeof DoorInfo);
    ThisNode = 0;
    QuickStart = false;
}
