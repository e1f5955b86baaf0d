#pragma once

// The PC's port facts, in one table for the serial driver (through
// platform/dos/pc_hardware.h) and for the emulated PC: where COM1 and COM2
// sit and which interrupt lines they raise, the 8250 UART's registers and
// their bits, the master 8259's ports and commands, the BIOS data area's
// serial entries and the BIOS serial service's parameter byte.

#include <array>
#include <cstdint>

namespace platform::pc {

using InterruptHandler = void (*)();

// COM1 at 3F8h on IRQ 4 and COM2 at 2F8h on IRQ 3, as the PC's adapters
// are jumpered; each UART takes eight ports from its base.
inline constexpr int SerialPortCount = 2;
inline constexpr std::array<std::uint16_t, SerialPortCount> SerialPortBase{0x3F8, 0x2F8};
inline constexpr std::array<int, SerialPortCount> SerialPortIrq{4, 3};
inline constexpr std::uint16_t SerialPortSpan = 8;

// The BIOS data area at segment 0040h: the base address of each serial
// port the power-on test found, one word each, 0 for none.
namespace BiosDataOffset {
inline constexpr std::uint16_t Com1Base = 0x00;
inline constexpr std::uint16_t Com2Base = 0x02;
}  // namespace BiosDataOffset

// INT 14h function 0's parameter byte: the speed in bits 7-5, then the
// line format as the UART's line control register takes it.
namespace BiosComParameter {
inline constexpr int SpeedShift = 5;
inline constexpr std::uint8_t LineFormatMask = 0x1F;
inline constexpr std::uint8_t ParityEven = 0x18;
inline constexpr std::uint8_t ParityOdd = 0x08;
inline constexpr std::uint8_t TwoStopBits = 0x04;
inline constexpr std::uint8_t SevenDataBits = 0x02;
inline constexpr std::uint8_t EightDataBits = 0x03;
}  // namespace BiosComParameter

// National Semiconductor INS8250: register offsets from the port's base.
namespace UartRegister {
inline constexpr std::uint8_t ReceiveBuffer = 0;   // RBR (read), THR (write), DLL (DLAB)
inline constexpr std::uint8_t InterruptEnable = 1; // IER, DLM (DLAB)
inline constexpr std::uint8_t InterruptIdentification = 2;  // IIR (read only on the 8250)
inline constexpr std::uint8_t LineControl = 3;
inline constexpr std::uint8_t ModemControl = 4;
inline constexpr std::uint8_t LineStatus = 5;
inline constexpr std::uint8_t ModemStatus = 6;
inline constexpr std::uint8_t Scratch = 7;
}  // namespace UartRegister

namespace InterruptEnableBit {
inline constexpr std::uint8_t ReceivedDataAvailable = 0x01;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x02;
inline constexpr std::uint8_t ReceiverLineStatus = 0x04;
inline constexpr std::uint8_t ModemStatus = 0x08;
inline constexpr std::uint8_t Implemented = 0x0F;
}  // namespace InterruptEnableBit

namespace InterruptIdentificationValue {
inline constexpr std::uint8_t NonePending = 0x01;
inline constexpr std::uint8_t UnusedBits = 0xF8;  // read 0 on an 8250; a bus with nothing on it reads FFh
inline constexpr std::uint8_t ModemStatus = 0x00;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x02;
inline constexpr std::uint8_t ReceivedDataAvailable = 0x04;
inline constexpr std::uint8_t ReceiverLineStatus = 0x06;
}  // namespace InterruptIdentificationValue

namespace LineControlBit {
inline constexpr std::uint8_t WordLengthMask = 0x03;  // 5 + value data bits
inline constexpr std::uint8_t TwoStopBits = 0x04;
inline constexpr std::uint8_t ParityEnable = 0x08;
inline constexpr std::uint8_t EvenParity = 0x10;
inline constexpr std::uint8_t StickParity = 0x20;
inline constexpr std::uint8_t SetBreak = 0x40;
inline constexpr std::uint8_t DivisorLatchAccess = 0x80;
}  // namespace LineControlBit

namespace ModemControlBit {
inline constexpr std::uint8_t DataTerminalReady = 0x01;
inline constexpr std::uint8_t RequestToSend = 0x02;
inline constexpr std::uint8_t Out1 = 0x04;
inline constexpr std::uint8_t Out2 = 0x08;  // gates the interrupt line on the PC adapter
inline constexpr std::uint8_t Loop = 0x10;
inline constexpr std::uint8_t Implemented = 0x1F;
}  // namespace ModemControlBit

namespace LineStatusBit {
inline constexpr std::uint8_t DataReady = 0x01;
inline constexpr std::uint8_t OverrunError = 0x02;
inline constexpr std::uint8_t ParityError = 0x04;
inline constexpr std::uint8_t FramingError = 0x08;
inline constexpr std::uint8_t BreakInterrupt = 0x10;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x20;
inline constexpr std::uint8_t TransmitterEmpty = 0x40;
inline constexpr std::uint8_t ErrorMask = 0x1E;
}  // namespace LineStatusBit

namespace ModemStatusBit {
inline constexpr std::uint8_t DeltaClearToSend = 0x01;
inline constexpr std::uint8_t DeltaDataSetReady = 0x02;
inline constexpr std::uint8_t TrailingEdgeRingIndicator = 0x04;
inline constexpr std::uint8_t DeltaDataCarrierDetect = 0x08;
inline constexpr std::uint8_t ClearToSend = 0x10;
inline constexpr std::uint8_t DataSetReady = 0x20;
inline constexpr std::uint8_t RingIndicator = 0x40;
inline constexpr std::uint8_t DataCarrierDetect = 0x80;
inline constexpr std::uint8_t DeltaMask = 0x0F;
}  // namespace ModemStatusBit

// Intel 8259A, the master controller, as the BIOS initialises it: IRQ 0
// to 7 on vectors 08h to 0Fh.
inline constexpr std::uint8_t FirstHardwareVector = 0x08;

namespace PicPort {
inline constexpr std::uint16_t Command = 0x20;
inline constexpr std::uint16_t Data = 0x21;
}  // namespace PicPort

namespace PicCommand {
inline constexpr std::uint8_t Icw1 = 0x10;              // on the command port: start initialisation
inline constexpr std::uint8_t Icw1NeedsIcw4 = 0x01;
inline constexpr std::uint8_t Icw1Single = 0x02;
inline constexpr std::uint8_t Icw1LevelTriggered = 0x08;
inline constexpr std::uint8_t Ocw3 = 0x08;              // bits 4-3 = 01
inline constexpr std::uint8_t Ocw3ReadRegister = 0x02;
inline constexpr std::uint8_t Ocw3ReadInService = 0x01;
inline constexpr std::uint8_t Ocw2EndOfInterrupt = 0x20;
inline constexpr std::uint8_t Ocw2Specific = 0x40;
inline constexpr std::uint8_t Ocw2LevelMask = 0x07;
inline constexpr std::uint8_t NonSpecificEndOfInterrupt = 0x20;
}  // namespace PicCommand

}  // namespace platform::pc
