// The resident FOSSIL driver: the interrupt 14h service over the host line
// of each COM port that has one (DX = port, COM1 = 0). A port without a
// line has no FOSSIL: the call leaves the registers as they were, so a
// program looking for the driver does not get its 1954h.
#pragma once

#include <cstdint>

struct Registers;
class Machine;

constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint8_t FossilRevision = 5;
constexpr std::uint8_t FossilHighestFunction = 0x0C;

// Installs the service as software interrupt 14h of the bound machine.
void InstallFossilService();
void FossilServiceInterrupt(Registers& r);
// Its AX-DX entry (IntrAxDx), which answers function 01h's usual case
// without the block.
std::uint16_t FossilAxDxCall(Machine& m, std::uint16_t ax, std::uint16_t dx);

// Speed of the line parameter code of function 00h (AL bits 7..5).
unsigned long FossilCodeSpeed(std::uint8_t lineCode);
