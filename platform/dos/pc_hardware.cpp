/*
 * Forwards port, interrupt flag, vector and BIOS operations to the machine that CurrentMachine
 * returns. The machine is looked up anew on each call and nothing is kept here, so this layer adds
 * no state and no order of calls; arguments and results pass through unchanged.
 */
#include "platform/dos/pc_hardware.h"

#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

using platform::CurrentMachine;

std::uint8_t ReadIoPort(std::uint16_t port)
{
    return CurrentMachine().In(port);
}

void WriteIoPort(std::uint16_t port, std::uint8_t value)
{
    CurrentMachine().Out(port, value);
}

void DisableInterrupts()
{
    CurrentMachine().DisableInterrupts();
}

void EnableInterrupts()
{
    CurrentMachine().EnableInterrupts();
}

InterruptHandler GetInterruptVector(std::uint8_t number)
{
    return CurrentMachine().GetVector(number);
}

void SetInterruptVector(std::uint8_t number, InterruptHandler handler)
{
    CurrentMachine().SetVector(number, handler);
}

std::uint16_t ReadBiosDataWord(std::uint16_t offset)
{
    return CurrentMachine().ReadBiosDataWord(offset);
}

std::uint16_t BiosComInit(std::uint16_t portNumber, std::uint16_t parameters)
{
    return CurrentMachine().BiosComInit(portNumber, parameters);
}
