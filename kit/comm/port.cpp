// The port interface: forwards each operation to the configured driver.
// A configured speed of 0 means no port: every operation does nothing.
#include "kit/comm/port.h"

#include <cstdint>

#include "kit/comm/fossil.h"
#include "kit/comm/uart.h"
#include "kit/comm/uart_internal.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"

namespace {

enum class Driver { None, Fossil, Uart };

Driver ActiveDriver() {
    if (Config.ComBaud == 0) return Driver::None;
    if (Config.ComDriver == 1) return Driver::Fossil;
    if (Config.ComDriver == 2) return Driver::Uart;
    return Driver::None;
}

int ComPort() { return Config.ComPort; }

// Base address and vector texts: decimal, or hexadecimal after "$".
// Anything that is not a number from 0 to 65535 counts as 0.
std::uint16_t PortNumber(const Str255& text) {
    std::int32_t value = 0;
    if (!TextToLong(text, value) || value < 0 || value > 0xFFFF) return 0;
    return static_cast<std::uint16_t>(value);
}

void UartSendText(const Str255& text) {
    UartSendBytes(reinterpret_cast<const unsigned char*>(text.view().data()), text.view().size());
}

}  // namespace

// The speed reaches the drivers in full, so 115200 gives the UART its
// divisor 1; a negative setting counts as no speed.
unsigned long PortSpeed() {
    std::int32_t baud = Config.ComBaud;
    return baud > 0 ? static_cast<unsigned long>(baud) : 0;
}

void PortOpen() {
    switch (ActiveDriver()) {
    case Driver::Fossil:
        FossilDetect(ComPort());
        FossilInit(ComPort(), PortSpeed(), Config.ComDataBits, Config.ComParity, Config.ComStopBits);
        break;
    case Driver::Uart:
        UartOpen(ComPort(), PortSpeed(), PortNumber(Config.ComBaseText), Config.ComIrq,
                 PortNumber(Config.ComVectorText), Config.ComDataBits, Config.ComParity, Config.ComStopBits);
        break;
    case Driver::None: break;
    }
}

void PortClose() {
    // The FOSSIL port stays active for the BBS.
    if (ActiveDriver() == Driver::Uart) UartClose();
}

bool PortCharReady() {
    switch (ActiveDriver()) {
    case Driver::Fossil: return FossilCharReady(ComPort());
    case Driver::Uart: return UartCharReady();
    case Driver::None: break;
    }
    return false;
}

unsigned char PortRead() {
    switch (ActiveDriver()) {
    case Driver::Fossil: return FossilRead(ComPort());
    case Driver::Uart: return UartRead();
    case Driver::None: break;
    }
    return 0;
}

void PortSend(const Str255& text) {
    switch (ActiveDriver()) {
    case Driver::Fossil: FossilSendText(ComPort(), text); break;
    case Driver::Uart: UartSendText(text); break;
    case Driver::None: break;
    }
}

// The line ends differ by driver: LF CR through the UART, CR LF through
// the FOSSIL.
void PortSendLine(const Str255& text) {
    switch (ActiveDriver()) {
    case Driver::Fossil: FossilSendLine(ComPort(), text); break;
    case Driver::Uart:
        UartSendText(text);
        UartSend(10);
        UartSend(13);
        break;
    case Driver::None: break;
    }
}

bool PortCarrier() {
    switch (ActiveDriver()) {
    case Driver::Fossil: return FossilCarrier(ComPort());
    case Driver::Uart: return UartCarrier();
    case Driver::None: break;
    }
    return false;
}

bool PortRing() {
    switch (ActiveDriver()) {
    case Driver::Fossil: return FossilRing(ComPort());
    case Driver::Uart: return UartRing();
    case Driver::None: break;
    }
    return false;
}

void PortPurge() {
    switch (ActiveDriver()) {
    case Driver::Fossil: FossilFlush(ComPort()); break;
    case Driver::Uart: UartPurge(); break;
    case Driver::None: break;
    }
}

void PortHangUp() {
    switch (ActiveDriver()) {
    case Driver::Fossil: FossilHangUp(ComPort()); break;
    case Driver::Uart: UartHangUp(); break;
    case Driver::None: break;
    }
}
