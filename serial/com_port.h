#pragma once

// Interrupt-driven driver for COM1 and COM2 (8250-family UART). Opens the
// port through the BIOS serial service, takes over its interrupt line and
// collects every received byte into a 4096-byte ring buffer, sends bytes by
// polling with a CTS handshake and a bounded wait, and gives the UART, the
// 8259 line and the vector back on close. ComClose is hooked into the exit
// chain, so an open port is closed on every end of the program.

#include <array>
#include <cstdint>

#include "platform/dos/counted_string.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/pc_hardware.h"

struct BaudTableRow {
    std::uint16_t baud;
    std::uint16_t speedCode;  // bits 7-5 of the BIOS port parameter byte
};

// Searched in this order; a speed not listed opens at the last row, 9600.
inline constexpr std::array<BaudTableRow, 8> BaudTable{{
    {110, 0x00}, {150, 0x20}, {300, 0x40}, {600, 0x60},
    {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0},
}};

inline constexpr std::int16_t RxBufferSize = 4096;

// The driver's state, in module-level variables. The receive interrupt
// writes RxBuffer, RxHead, RxCount, RxHighWater and RxOverflow; program code
// writes them only while the interrupt cannot be entered for this port.
extern bool RxOverflow;
extern std::int16_t RxCount;
extern std::int16_t RxHighWater;
// Bytes dropped after a wait ran out (ComSendChar's, or ComDrain's for the
// last byte) since the last ComReset; it stops counting at 32767.
extern std::int16_t TxDropCount;
extern InterruptHandler SavedComVector;
extern ExitProcedure SavedExitHandler;
extern std::array<std::uint8_t, RxBufferSize> RxBuffer;
extern bool PortOpen;
extern std::uint16_t PortIndex;  // 1 = COM1, 2 = COM2
extern std::uint16_t PortBase;   // from the BIOS data area
extern std::uint16_t PortIrq;    // high byte of PortBase, plus 1
extern std::int16_t RxHead;
extern std::int16_t RxTail;

// Puts the driver into its closed state with its counters cleared; touches
// no port. A port still open is closed first.
void ComReset();
// Port 2 opens COM2 when the BIOS lists one; every other number opens COM1.
// False when no UART answers at the port's address; nothing was hooked then.
bool ComOpen(std::uint16_t port, std::uint16_t baud, char parity, std::uint16_t dataBits,
             std::uint16_t stopBits);
// Does nothing when no port is open.
void ComClose();
// Waits for CTS and an empty transmit register, each at most 32767 reads;
// on a time-out the byte is dropped and "<<<TIMEOUT>>>" is written.
void ComSendChar(std::uint8_t character);
void ComSendString(CountedString text);
// Waits until the transmitter has sent its last character (the line status
// shows the transmitter empty), at most 32767 reads; on a time-out that
// character counts as dropped and "<<<TIMEOUT>>>" is written. Does nothing
// when no port is open.
void ComDrain();
// Installed on the port's vector by ComOpen; program code never calls it.
void ComReceiveInterrupt();
