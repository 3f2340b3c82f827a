// The kit's global records and heap blocks, shared by every part of the kit
// and the door, exactly as the system names them. StartKit fills them; a
// door reads them and may write the session's fields (records.h names them
// all). None of the calls here can end the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/session/records.h"

extern ConfigRecord Config;      // CONFIG.<node>: read once, never written back
extern DoorInfoRecord DoorInfo;  // TAVDOOR.<node>: the caller; never written back
extern SessionRecord* Session;   // KitBlocks slot 7 while the kit runs
extern std::uint8_t ThisNode;    // the node number of the command line
extern bool QuickStart;          // QUICK given: the string table is not loaded

// One entry of the list of texts the door hands to a display file.
struct MciEntry {
    Str255 text;
    MciEntry* next;
};
struct MciHead {
    MciEntry* first;
};

// The kit's table of eight heap-block slots.
struct KitBlockTable {
    void* slot[8];
};
extern KitBlockTable* KitBlocks;
constexpr int SlotMciList = 1;
constexpr int SlotStrings1 = 2;  // texts 1..50; slots 3..5 hold the rest
constexpr int SlotSession = 7;
constexpr int StringBlockCount = 4;
// Bytes of string block b (0..3): 12800, 12544, 13056, 12800.
std::size_t StringBlockSize(int block);

// Allocates KitBlocks, the SessionRecord (slot 7) and string blocks 1..4
// (slots 2..5), in that order; the string blocks start empty.
void AllocateKitBlocks();
// Releases string blocks 1..4, the SessionRecord and KitBlocks.
void ReleaseKitBlocks();

// MciList: appends a text, gives entry n (1-based, nullptr when absent),
// releases every entry.
void MciAdd(const Str255& text);
const MciEntry* MciGet(int n);
void MciRelease();
