/*
 * Prints how a run would take the station's two files and what it would then do. ShowStation reads
 * each file into a StoredFile, whose state decides the wording; a configuration that could be read
 * goes on to ShowRecord, which prints its settings and picks the closing sentence. That sentence
 * is printed last, after the screen and flow lines. The exit status is 0 only when the record is
 * long enough and names a known model.
 */
#include "platform/host/show_station.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/host/host_errors.h"
#include "platform/host/host_files.h"
#include "platform/host/station_text.h"
#include "platform/host/usage.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/io_codes.h"
#include "station/config_record.h"
#include "station/monitor_file.h"
#include "station/receiver_models.h"

namespace platform {
namespace {

constexpr std::string_view ConfigName = "CONFIG.DAT";
constexpr std::string_view MonitorName = "@MONITOR.DAT";
// The port and the model: what a run acts on.
constexpr std::size_t BytesThatDriveTheRun = 3;
constexpr std::uint8_t DemonstrationPort = 0;
constexpr std::uint8_t Com2Port = 2;

// A station file as a run would find it, read here without a run's
// write access.
struct StoredFile {
    // Missing is the starting state, so a file that is not found needs nothing set. Read can still
    // carry a code, when the transfer failed part way.
    enum class State { Missing, Refused, Device, Read };
    State state = State::Missing;
    std::int16_t code = 0;  // the error a run shows for it; 0 for none
    std::string bytes;      // what was read, up to the first `wanted`
};

StoredFile ReadStationFile(std::string_view name, HostAccess runAccess, std::size_t wanted)
{
    StoredFile stored;
    // The look uses the access a run would ask for, so a file that a run could not write is
    // reported as refused, although the opening below asks for reading alone.
    const HostFileLook look = LookAtHostFile(name, runAccess);
    if (look.refusal == IoFileNotFound)
        return stored;
    if (look.refusal != 0) {
        stored.state = StoredFile::State::Refused;
        stored.code = look.refusal;
        return stored;
    }
    // A device is not read: it could wait for ever, or take what it gives.
    if (!look.regular) {
        stored.state = StoredFile::State::Device;
        return stored;
    }
    const HostOpening opening = OpenHostFile(name, HostAccess::Read);
    if (opening.code != 0) {
        // The file can vanish between the look and the opening, so its absence is tested for
        // again.
        stored.state = opening.code == IoFileNotFound ? StoredFile::State::Missing : StoredFile::State::Refused;
        stored.code = opening.code;
        return stored;
    }
    stored.state = StoredFile::State::Read;
    // The buffer starts at the full length wanted and is then cut to what arrived, so the size of
    // bytes tells the callers how much the file held.
    stored.bytes.assign(wanted, '\0');
    const HostTransfer transfer = ReadHostFile(opening.descriptor, stored.bytes.data(), wanted);
    stored.bytes.resize(transfer.moved);
    if (transfer.hostError != 0)
        stored.code = DosCodeForHostError(transfer.hostError, HostStep::Read);
    CloseHostFile(opening.descriptor);
    return stored;
}

void Line(std::string_view label, const std::string& text)
{
    // The label is copied because %s needs a terminated string, which a string_view does not
    // promise. Labels shorter than 13 characters are padded, so the texts line up.
    std::printf("  %-13s %s\n", std::string(label).c_str(), text.c_str());
}

// The wire a run would open for `port`: COM2 for port 2 where COM2's device
// is there, as the BIOS lists it; COM1 for every other port.
const PortWire& WireOf(std::uint8_t port, const PortWiring& wiring, const WiredLines& lines)
{
    // Index 1 is COM2. Its line may be null, so that is tested before Exists is called.
    const bool com2 = port == Com2Port && lines[1] != nullptr && lines[1]->Exists();
    return wiring[com2 ? 1 : 0];
}

// The port the record names, on the COM port and device a run would open.
std::string PortText(std::uint8_t port, const PortWiring& wiring, const WiredLines& lines)
{
    const std::string number = std::to_string(port);
    if (port == DemonstrationPort)
        return number + ": a demonstration run, no port is opened";
    const PortWire& wire = WireOf(port, wiring, lines);
    std::string text = number + " on " + wire.port;
    // WireOf returns a reference into wiring, so comparing addresses shows whether port 2 fell
    // back to COM1's wire. Ports 3 and 4 use that wire too, but without this remark.
    if (port == Com2Port && &wire != &wiring[1])
        text += ", as COM2's device " + wiring[1].device + " is missing";
    return text + ": " + wire.device + " (" + wire.origin + "): " + DeviceState(wire.device);
}

std::string ModelText(std::int16_t receiverType)
{
    const std::optional<ReceiverModel> model = KnownModel(receiverType);
    const std::string number = "model " + std::to_string(receiverType);
    if (!model)
        return number + ": not a model this program knows";
    // Joined without spaces: 8 data bits, parity N and 1 stop bit give 8N1.
    const std::string framing = std::to_string(model->dataBits) + model->parity + std::to_string(model->stopBits);
    return number + ": " + std::to_string(model->baud) + " baud " + framing + ", " +
           (model->commandsEndWithReturn ? "a carriage return after each command" : "commands without terminator");
}

std::string MapUnitText(std::uint8_t stored)
{
    if (stored == 0)
        return "not fitted";
    if (stored == 1)
        return "fitted";
    // Any value but 0 counts as fitted; one other than 1 is shown in hex as well, so that the odd
    // byte is noticed.
    return "fitted (stored as " + Hex(std::string(1, static_cast<char>(stored))) + ")";
}

std::string OffsetText(std::int8_t offset)
{
    // Appended piece by piece: GCC 12 at -O2 and above warns falsely
    // (-Wrestrict) of a literal before a std::string here.
    std::string text = offset > 0 ? "+" : "";
    // to_string writes a minus but no plus, hence the sign above: 5 gives +5, -5 stays -5 and 0
    // has none.
    text.append(std::to_string(offset)).append(" hours (GMT hour minus local hour)");
    return text;
}

std::string ScreenText(const StoredFile& monitor)
{
    // The other states return their text at once; only a file that was read goes on to have its
    // byte judged.
    switch (monitor.state) {
    case StoredFile::State::Missing:
        return "not chosen yet: a run asks first (@MONITOR.DAT is missing)";
    case StoredFile::State::Refused:
        return "not chosen: a run cannot read @MONITOR.DAT (" + ErrorLine(monitor.code) + ") and asks";
    case StoredFile::State::Device:
        return "as @MONITOR.DAT, a device, gives it to a run (not read here)";
    case StoredFile::State::Read:
        break;
    }
    std::string text;
    if (!monitor.bytes.empty() && static_cast<std::uint8_t>(monitor.bytes[0]) == ColorChoice)
        text = "colour";
    else
        text = "monochrome";
    // A failed read is reported ahead of emptiness, since it may also have left no bytes.
    if (monitor.code != 0)
        return text + ": a run shows " + ErrorLine(monitor.code) + " first";
    if (monitor.bytes.empty())
        return text + " (@MONITOR.DAT is empty)";
    return text + " (@MONITOR.DAT: " + Hex(monitor.bytes) + ")";
}

// The record read, as a run would use it; false when a run could not.
bool ShowRecord(const StoredFile& config, const PortWiring& wiring, const WiredLines& lines, std::string& outcome)
{
    ConfigRecord record{};
    // The length is capped by the ConfigRecordSize that ShowStation passes as the limit; a larger
    // limit there could make this copy run past record.
    std::memcpy(&record, config.bytes.data(), config.bytes.size());
    std::string stored = config.bytes.empty() ? std::string("empty") : Hex(config.bytes);
    // A read error takes precedence, and a record that is merely short counts as IoDiskRead. A
    // file of 3 bytes gets that error in its line and still has its settings printed.
    const std::int16_t shown = config.code != 0                        ? config.code
                               : config.bytes.size() < ConfigRecordSize ? IoDiskRead
                                                                        : 0;
    if (shown != 0)
        stored += " (a run shows " + ErrorLine(shown) + ")";
    Line(ConfigName, stored);
    if (config.bytes.size() < BytesThatDriveTheRun) {
        outcome = "A run ends with \"Station settings could not be loaded from CONFIG.DAT\".";
        return false;
    }
    const std::int16_t receiverType = ReceiverTypeOf(record);
    Line("port", PortText(record.ComPort, wiring, lines));
    Line("receiver", ModelText(receiverType));
    // Bytes a short file lacks stay 0, as the loader's buffer starts.
    Line("KIWA MAP", config.bytes.size() > offsetof(ConfigRecord, HasMapUnit) ? MapUnitText(record.HasMapUnit)
                                                                             : "not stored (taken as not fitted)");
    // The file's length decides, because a 0 in record may be a stored value or a byte the file
    // lacked.
    Line("GMT offset", config.bytes.size() > offsetof(ConfigRecord, GmtOffset) ? OffsetText(record.GmtOffset)
                                                                              : "not stored (taken as 0)");
    // Tested before the demonstration port, so an unknown model gives this outcome even with port
    // 0.
    if (!KnownModel(receiverType)) {
        outcome = "A run ends with \"Receiver model " + std::to_string(receiverType) + " is not known: nothing was sent\".";
        return false;
    }
    if (record.ComPort == DemonstrationPort) {
        outcome = "A run is a demonstration: the same screen, and nothing is sent.";
        return true;
    }
    const PortWire& wire = WireOf(record.ComPort, wiring, lines);
    const std::string state = DeviceState(wire.device);
    // This matches the words DeviceState returns, so a change of wording there would turn a
    // present device into a failure here.
    if (state.starts_with("present") || state == "network")
        outcome = "A run sends H1 X0, then after half a second H0, on " + std::string(wire.port) + " " + wire.device + ".";
    else
        outcome = "A run shows \"Com port failure\": " + std::string(wire.port) + "'s device " + wire.device +
                  (state == "missing" || state == NotASerialDevice ? " is " : ": ") + state + ".";
    // A device that fails does not make the record unusable, so the status is still 0 after the
    // port failure sentence.
    return true;
}

std::string StationDirectory()
{
    std::error_code error;
    // With an error_code, current_path reports a failure instead of throwing, as when the
    // directory has been removed; a dot is printed then.
    const std::filesystem::path directory = std::filesystem::current_path(error);
    return error ? std::string(".") : directory.string();
}

}  // namespace

int ShowStation(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines)
{
    const StoredFile config = ReadStationFile(ConfigName, HostAccess::ReadWrite, ConfigRecordSize);
    // One byte is enough, as the choice of screen is judged by the first byte alone.
    const StoredFile monitor = ReadStationFile(MonitorName, HostAccess::Read, 1);

    std::printf("Station in %s:\n", StationDirectory().c_str());
    std::string outcome;
    // Only the Read case can change this, so a missing, refused or device configuration ends with
    // NotSwitchedExitCode.
    bool usable = false;
    switch (config.state) {
    case StoredFile::State::Missing:
        Line(ConfigName, "missing");
        outcome = "A run asks for the station settings first, and writes CONFIG.DAT.";
        break;
    case StoredFile::State::Refused:
        Line(ConfigName, "cannot be used: " + ErrorLine(config.code));
        outcome = "A run shows \"" + ErrorLine(config.code) + "\" until ESC, and sends nothing.";
        break;
    case StoredFile::State::Device:
        Line(ConfigName, "a device: not read here");
        outcome = "A run reads the settings from that device.";
        break;
    case StoredFile::State::Read:
        usable = ShowRecord(config, wiring, lines, outcome);
        break;
    }
    Line("screen", ScreenText(monitor));
    Line("flow", FlowControlText(FlowOf(line), line.flow.has_value()));
    std::printf("%s\n", outcome.c_str());
    return usable ? 0 : NotSwitchedExitCode;
}

}  // namespace platform
