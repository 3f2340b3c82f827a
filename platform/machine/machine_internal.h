// Test seams of the machine: a headless PC in the test's process, and COM
// lines that the test makes itself.
#pragma once

#include <memory>

#include "platform/machine/machine.h"

class HostLine;

// For tests in one process: a PC with a 25-row screen model, no host view,
// no lines, the clock as set by TAVERN_CLOCK (or the system clock).
void MachineStartHeadless();
// Connects COM port (1..8) to a line, with a UART model at the standard
// base address and IRQ (or base/irq when given) and the FOSSIL service.
void MachineAttachLine(int com, std::unique_ptr<HostLine> line, int base = -1, int irq = -1);
// The line of a COM port, or nullptr.
HostLine* MachineLine(int com);
