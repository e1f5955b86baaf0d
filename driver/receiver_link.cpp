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
#include "station/receiver_models.h"

namespace {

constexpr std::uint8_t DemonstrationPort = 0;
// Every port number above 2 opens COM1: 3 and 4 from the interview, any
// other from a CONFIG.DAT made by hand.
constexpr std::uint8_t FirstPortThatOpensCom1 = 3;

// A number in decimal, held in `digits`.
template <typename Number>
std::string_view Decimal(std::array<char, 8>& digits, Number number)
{
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    return std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
}

// "port 3 opens COM1".
CountedString PortOpensCom1Text(std::uint8_t port)
{
    std::array<char, 8> digits{};
    return Concat("port ", Decimal(digits, port), " opens COM1");
}

// "model 535", then `what`.
CountedString ModelSaying(std::string_view what)
{
    std::array<char, 8> digits{};
    return Concat("model ", Decimal(digits, StationSettings.ReceiverType), what);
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
        SayWhatWasDone(Concat("receiver ", ModelSaying(" is not known: nothing was sent").View()));
        Halt(NotSwitchedExitCode);
    }
    // The screen of a demonstration run is that of a real one; only
    // standard error tells them apart.
    if (StationSettings.ComPort == DemonstrationPort) {
        WriteErrorLine("demonstration run (port 0): nothing was sent");
        return;
    }
    // Opened as the interview let them be chosen, and standard error says
    // so: the user asked for a port that this PC does not have.
    if (StationSettings.ComPort >= FirstPortThatOpensCom1)
        WriteErrorLine(PortOpensCom1Text(StationSettings.ComPort));
    if (!ComOpen(StationSettings.ComPort, model->baud, model->parity, model->dataBits, model->stopBits)) {
        WriteLine("Com port failure");
        SayWhatWasDone(ModelSaying(": Com port failure, nothing was sent"));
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

void SayWhatWasSent(const CountedString& commands)
{
    if (StationSettings.ComPort == DemonstrationPort) {
        SayWhatWasDone(ModelSaying(", port 0: a demonstration run, nothing was sent"));
        return;
    }
    CountedString what = Concat(": ", commands.View());
    if (TxDropCount == 0) {
        what.Append(std::string_view(" sent and taken"));
    } else {
        std::array<char, 8> digits{};
        what.Append(std::string_view(" not all taken, "));
        what.Append(Decimal(digits, TxDropCount));
        what.Append(std::string_view(TxDropCount == 1 ? " byte timed out" : " bytes timed out"));
    }
    SayWhatWasDone(ModelSaying(what.View()));
}
