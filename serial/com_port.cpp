#include "serial/com_port.h"

#include <limits>

#include "platform/dos/console.h"

namespace {

// The port definitions; UART registers are offsets from PortBase.
namespace pc = platform::pc;
namespace Reg = pc::UartRegister;

constexpr std::uint8_t LineControlDivisorLatchMask = 0xFF ^ pc::LineControlBit::DivisorLatchAccess;
constexpr std::uint8_t ModemControlDtrRtsOut2 =
    pc::ModemControlBit::DataTerminalReady | pc::ModemControlBit::RequestToSend | pc::ModemControlBit::Out2;

constexpr std::uint16_t SendWaitReads = 32767;
constexpr std::int16_t LastBufferIndex = RxBufferSize - 1;

constexpr const char* TimeoutLine = "<<<TIMEOUT>>>";

// Counted, so the caller can tell the user the receiver did not get everything.
void CountDroppedByte()
{
    if (TxDropCount < std::numeric_limits<std::int16_t>::max())
        TxDropCount = static_cast<std::int16_t>(TxDropCount + 1);
    WriteLine(TimeoutLine);
}

std::uint16_t IrqVector()
{
    return static_cast<std::uint16_t>(PortIrq + pc::FirstHardwareVector);
}

std::uint8_t IrqMaskBit()
{
    return static_cast<std::uint8_t>(1u << PortIrq);
}

std::uint16_t ParameterByte(std::uint16_t baud, char parity, std::uint16_t dataBits,
                            std::uint16_t stopBits)
{
    std::uint16_t parameters = 0;
    std::uint16_t speedCode = BaudTable.back().speedCode;
    for (const BaudTableRow& row : BaudTable) {
        if (row.baud == baud) {
            speedCode = row.speedCode;
            break;
        }
    }
    parameters |= speedCode;
    if (parity == 'E' || parity == 'e')
        parameters |= pc::BiosComParameter::ParityEven;
    else if (parity == 'O' || parity == 'o')
        parameters |= pc::BiosComParameter::ParityOdd;
    parameters |= dataBits == 7 ? pc::BiosComParameter::SevenDataBits : pc::BiosComParameter::EightDataBits;
    if (stopBits == 2)
        parameters |= pc::BiosComParameter::TwoStopBits;
    return parameters;
}

}  // namespace

bool RxOverflow = false;
std::int16_t RxCount = 0;
std::int16_t RxHighWater = 0;
std::int16_t TxDropCount = 0;
InterruptHandler SavedComVector = nullptr;
ExitProcedure SavedExitHandler = nullptr;
std::array<std::uint8_t, RxBufferSize> RxBuffer{};
bool PortOpen = false;
std::uint16_t PortIndex = 0;
std::uint16_t PortBase = 0;
std::uint16_t PortIrq = 0;
std::int16_t RxHead = 0;
std::int16_t RxTail = 0;

void ComReset()
{
    // Callers reset only a closed driver; one still open is given back first
    // so its vector and exit handler cannot be left behind.
    if (PortOpen)
        ComClose();
    PortOpen = false;
    RxOverflow = false;
    RxCount = 0;
    RxHighWater = 0;
    TxDropCount = 0;
}

bool ComOpen(std::uint16_t port, std::uint16_t baud, char parity, std::uint16_t dataBits,
             std::uint16_t stopBits)
{
    if (PortOpen)
        ComClose();

    PortIndex = (port == 2 && ReadBiosDataWord(pc::BiosDataOffset::Com2Base) != 0) ? 2 : 1;
    PortBase = ReadBiosDataWord(static_cast<std::uint16_t>(2 * PortIndex - 2));
    PortIrq = static_cast<std::uint16_t>((PortBase >> 8) + 1);

    // Bits 3-7 of the IIR are always 0 on an 8250; a bus with nothing on it reads FFh.
    if ((ReadIoPort(PortBase + Reg::InterruptIdentification) & pc::InterruptIdentificationValue::UnusedBits) != 0)
        return false;

    // Reset before the vector goes in: an interrupt taken from then on finds
    // the indices ready.
    RxHead = 0;
    RxTail = 0;
    RxOverflow = false;

    BiosComInit(static_cast<std::uint16_t>(PortIndex - 1), ParameterByte(baud, parity, dataBits, stopBits));

    SavedComVector = GetInterruptVector(static_cast<std::uint8_t>(IrqVector()));
    SavedExitHandler = ExitHandler;
    ExitHandler = ComClose;
    SetInterruptVector(static_cast<std::uint8_t>(IrqVector()), ComReceiveInterrupt);

    DisableInterrupts();
    WriteIoPort(PortBase + Reg::LineControl,
                ReadIoPort(PortBase + Reg::LineControl) & LineControlDivisorLatchMask);
    ReadIoPort(PortBase + Reg::LineStatus);     // clears a stale line status
    ReadIoPort(PortBase + Reg::ReceiveBuffer);  // RBR: clears a stale received byte
    WriteIoPort(pc::PicPort::Data,
                ReadIoPort(pc::PicPort::Data) & static_cast<std::uint8_t>(0xFF ^ IrqMaskBit()));
    WriteIoPort(PortBase + Reg::InterruptEnable, pc::InterruptEnableBit::ReceivedDataAvailable);
    WriteIoPort(PortBase + Reg::ModemControl, ReadIoPort(PortBase + Reg::ModemControl) | pc::ModemControlBit::Out2);
    EnableInterrupts();

    PortOpen = true;
    return true;
}

void ComClose()
{
    if (!PortOpen)
        return;
    // Line masked and UART quiet before the vector is given back.
    DisableInterrupts();
    WriteIoPort(pc::PicPort::Data, ReadIoPort(pc::PicPort::Data) | IrqMaskBit());
    WriteIoPort(PortBase + Reg::InterruptEnable, 0x00);
    WriteIoPort(PortBase + Reg::ModemControl, 0x00);
    EnableInterrupts();
    PortOpen = false;
    SetInterruptVector(static_cast<std::uint8_t>(IrqVector()), SavedComVector);
    // Run from the exit chain this keeps the chain going; called directly it
    // takes the driver out of the chain, so the chain never holds it twice.
    ExitHandler = SavedExitHandler;
}

void ComSendChar(std::uint8_t character)
{
    WriteIoPort(PortBase + Reg::ModemControl, ModemControlDtrRtsOut2);

    std::uint16_t count = SendWaitReads;
    while (count != 0 && (ReadIoPort(PortBase + Reg::ModemStatus) & pc::ModemStatusBit::ClearToSend) == 0)
        --count;
    if (count != 0)
        count = SendWaitReads;
    while (count != 0 && (ReadIoPort(PortBase + Reg::LineStatus) & pc::LineStatusBit::TransmitterHoldingEmpty) == 0)
        --count;

    if (count != 0) {
        DisableInterrupts();
        WriteIoPort(PortBase + Reg::ReceiveBuffer, character);
        EnableInterrupts();
        return;
    }
    CountDroppedByte();
}

void ComSendString(CountedString text)
{
    for (std::size_t position = 0; position < text.Length(); ++position)
        ComSendChar(static_cast<std::uint8_t>(text[position]));
}

void ComDrain()
{
    // The last byte handed to the UART has no next byte whose wait would
    // notice that it never left.
    if (!PortOpen)
        return;
    std::uint16_t count = SendWaitReads;
    while (count != 0 && (ReadIoPort(PortBase + Reg::LineStatus) & pc::LineStatusBit::TransmitterEmpty) == 0)
        --count;
    if (count == 0)
        CountDroppedByte();
}

void ComReceiveInterrupt()
{
    // Lines of higher priority may preempt from here on; this line stays
    // blocked at the 8259 until the end of interrupt below.
    EnableInterrupts();
    const std::uint8_t received = ReadIoPort(PortBase + Reg::ReceiveBuffer);
    RxBuffer[static_cast<std::size_t>(RxHead)] = received;
    std::int16_t next = static_cast<std::int16_t>(RxHead + 1);
    if (next > LastBufferIndex)
        next = 0;
    if (next == RxTail) {
        // Full: the byte lies in the free slot and the next one overwrites it.
        RxOverflow = true;
    } else {
        RxHead = next;
        RxCount = static_cast<std::int16_t>(RxCount + 1);
        if (RxCount > RxHighWater)
            RxHighWater = RxCount;
    }
    DisableInterrupts();
    WriteIoPort(pc::PicPort::Command, pc::PicCommand::NonSpecificEndOfInterrupt);
}
