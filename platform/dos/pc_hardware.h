#pragma once

// The PC hardware operations the serial driver is written against: port
// I/O, the processor's interrupt flag, the interrupt vector table, the BIOS
// data area and the BIOS serial service. Behind them stands the emulated PC.
// The port definitions come with them, as a DOS program includes its own
// (namespace platform::pc).

#include <cstdint>

#include "platform/pc/port_definitions.h"

using InterruptHandler = platform::pc::InterruptHandler;

std::uint8_t ReadIoPort(std::uint16_t port);            // IN
void WriteIoPort(std::uint16_t port, std::uint8_t value);  // OUT
void DisableInterrupts();                                // CLI
void EnableInterrupts();                                 // STI
InterruptHandler GetInterruptVector(std::uint8_t number);  // INT 21h, AH = 35h
void SetInterruptVector(std::uint8_t number, InterruptHandler handler);  // INT 21h, AH = 25h
std::uint16_t ReadBiosDataWord(std::uint16_t offset);   // word at 0040:offset
// INT 14h, AH = 0: AL = the low byte of `parameters`, DX = `portNumber`
// (0 = COM1). Returns the status in AX.
std::uint16_t BiosComInit(std::uint16_t portNumber, std::uint16_t parameters);
