#include "driver/receiver_link.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/exit_chain.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"

namespace {

constexpr std::int16_t Model525 = 525;
constexpr std::int16_t Model535 = 535;
constexpr std::uint16_t Model525Baud = 1200;
constexpr std::uint16_t Model535Baud = 4800;
// A model the program does not know gets the serial driver's default speed.
constexpr std::uint16_t UnknownModelBaud = 9600;
constexpr std::uint8_t DemonstrationPort = 0;
constexpr char CommandTerminator = '\r';

std::uint16_t LineSpeed(std::int16_t receiverType)
{
    if (receiverType == Model525)
        return Model525Baud;
    if (receiverType == Model535)
        return Model535Baud;
    return UnknownModelBaud;
}

}  // namespace

void OpenReceiverPort()
{
    const std::uint16_t speed = LineSpeed(StationSettings.ReceiverType);
    ComReset();
    if (StationSettings.ComPort == DemonstrationPort)
        return;
    if (!ComOpen(StationSettings.ComPort, speed, 'N', 8, 1)) {
        WriteLine("Com port failure");
        Halt(0);
    }
}

void SendReceiverCommand(const CountedString& command)
{
    CountedString framed = command;
    if (StationSettings.ComPort == DemonstrationPort)
        return;
    if (StationSettings.ReceiverType == Model535)
        framed.Append(CommandTerminator);
    ComSendString(framed);
}

bool ReceiverTookCommands()
{
    // The last byte is sent only once the transmitter has emptied.
    ComDrain();
    return TxDropCount == 0;
}
