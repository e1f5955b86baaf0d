#include "driver/receiver_link.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"

namespace {

constexpr std::uint8_t DemonstrationPort = 0;
// Every port number above 2 opens COM1: 3 and 4 from the interview, any
// other from a CONFIG.DAT made by hand.
constexpr std::uint8_t FirstPortOnCom1Only = 3;

// What each model this program knows speaks: its line speed, and whether a
// command ends with a carriage return.
struct ReceiverModel {
    std::int16_t receiverType;
    std::uint16_t baud;
    bool commandsEndWithReturn;
};

constexpr std::array<ReceiverModel, 2> ReceiverModels{{
    {Model525, 1200, false},
    {Model535, 4800, true},
}};

// None for a model this program does not know: no receiver it was written
// for speaks at any other speed or framing.
std::optional<ReceiverModel> KnownModel(std::int16_t receiverType)
{
    for (const ReceiverModel& model : ReceiverModels) {
        if (model.receiverType == receiverType)
            return model;
    }
    return std::nullopt;
}

// "port 3 opens COM1".
CountedString PortOpensCom1Text(std::uint8_t port)
{
    std::array<char, 4> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), port);
    return Concat("port ", std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data())),
                  " opens COM1");
}

}  // namespace

void OpenReceiverPort()
{
    const std::optional<ReceiverModel> model = KnownModel(StationSettings.ReceiverType);
    ComReset();
    // Settings that name no known receiver are unusable, in a demonstration
    // run too: the line is not opened and nothing is claimed.
    if (!model) {
        WriteString("Receiver model ");
        WriteInteger(StationSettings.ReceiverType);
        WriteLine(" is not known: nothing was sent");
        Halt(NotSwitchedExitCode);
    }
    // The screen of a demonstration run is that of a real one; only
    // standard error tells them apart.
    if (StationSettings.ComPort == DemonstrationPort) {
        WriteErrorLine("demonstration run (port 0): nothing was sent");
        return;
    }
    // Taken, as the interview always took them, but said: the user asked for
    // a port this PC does not have.
    if (StationSettings.ComPort >= FirstPortOnCom1Only)
        WriteErrorLine(PortOpensCom1Text(StationSettings.ComPort));
    if (!ComOpen(StationSettings.ComPort, model->baud, 'N', 8, 1)) {
        WriteLine("Com port failure");
        Halt(NotSwitchedExitCode);
    }
}

void SendReceiverCommand(const CountedString& command)
{
    CountedString framed = command;
    if (StationSettings.ComPort == DemonstrationPort)
        return;
    const std::optional<ReceiverModel> model = KnownModel(StationSettings.ReceiverType);
    if (model && model->commandsEndWithReturn)
        framed.Append(static_cast<char>(ControlCharacter::CarriageReturn));
    ComSendString(framed);
}

bool ReceiverTookCommands()
{
    // The last byte is sent only once the transmitter has emptied.
    ComDrain();
    return TxDropCount == 0;
}
