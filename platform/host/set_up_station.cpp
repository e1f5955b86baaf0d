#include "platform/host/set_up_station.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_errors.h"
#include "platform/host/host_files.h"
#include "platform/host/local_time.h"
#include "platform/host/station_text.h"
#include "platform/host/usage.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/io_codes.h"
#include "station/config_record.h"
#include "station/monitor_file.h"
#include "station/station_answers.h"

namespace platform {
namespace {

constexpr std::string_view ConfigName = "CONFIG.DAT";
constexpr std::string_view MonitorName = "@MONITOR.DAT";
// More digits than any answer has; a longer number is out of range anyway.
constexpr std::size_t LongestNumber = 9;

// A whole number written in digits, as the question's field takes it.
std::optional<long> NumberIn(std::string_view text)
{
    if (text.empty() || text.size() > LongestNumber)
        return std::nullopt;
    long value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

struct Answers {
    ConfigRecord record{};
    std::optional<std::uint8_t> monitorChoice;  // none: @MONITOR.DAT kept as it is
};

// The record the answers make, or the problems with them, each naming the
// value. The hour is turned into the offset as the interview turns it,
// against the local hour now.
std::optional<Answers> Judge(const StationSetup& setup, std::vector<std::string>& problems)
{
    const auto need = [&](const std::optional<std::string>& value, const char* what) {
        if (!value)
            problems.push_back(std::string("--setup needs ") + what);
    };
    need(setup.port, "--port N (0 for a demonstration run, 1 for COM1, 2 for COM2)");
    need(setup.model, "--model M (525 or 535)");
    need(setup.gmtHour, "--gmt-hour H (the hour now in GMT, 0 to 23)");

    Answers answers;
    if (setup.port) {
        const std::optional<long> port = NumberIn(*setup.port);
        if (!port || !IsPortAnswer(*port))
            problems.push_back("--port " + *setup.port +
                               ": the port is 0 (a demonstration run), 1 (COM1), 2 (COM2), 3 or 4");
        else
            answers.record.ComPort = static_cast<std::uint8_t>(*port);
    }
    std::optional<std::int16_t> model;
    if (setup.model) {
        model = ModelNamed(*setup.model);
        if (!model)
            problems.push_back("--model " + *setup.model + ": the receiver model is 525 or 535");
        else
            SetReceiverType(answers.record, *model);
    }
    if (setup.mapUnit && model && !AsksForMapUnit(*model))
        problems.push_back("--kiwa: a KIWA MAP unit goes with model 525 only");
    answers.record.HasMapUnit = setup.mapUnit && model && AsksForMapUnit(*model) ? 1 : 0;
    if (setup.gmtHour) {
        const std::optional<long> hour = NumberIn(*setup.gmtHour);
        if (!hour || !IsGmtHourAnswer(*hour))
            problems.push_back("--gmt-hour " + *setup.gmtHour + ": the hour is 0 to 23");
        else
            answers.record.GmtOffset = GmtOffsetFor(static_cast<std::int16_t>(*hour), LocalHour());
    }
    if (setup.screen)
        answers.monitorChoice = *setup.screen == ScreenChoice::Colour ? ColorChoice : MonochromeChoice;
    if (!problems.empty())
        return std::nullopt;
    return answers;
}

struct StationFile {
    std::string_view name;
    std::string bytes;
    int descriptor = -1;
};

int Fail(const std::string& problem, std::vector<StationFile>& files)
{
    for (StationFile& file : files) {
        if (file.descriptor >= 0)
            DropHostFile(file.descriptor);
    }
    std::fprintf(stderr, "rttyoff: --setup: %s; neither file was written\n", problem.c_str());
    return NotSwitchedExitCode;
}

}  // namespace

int SetUpStation(const CommandLine& line)
{
    std::vector<std::string> problems;
    const std::optional<Answers> answers = Judge(line.setup, problems);
    if (!answers) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "rttyoff: %s\n", problem.c_str());
        std::fprintf(stderr, "%s\n", TryHelpText);
        return BadCommandLineExitCode;
    }

    std::vector<StationFile> files;
    files.push_back({ConfigName, std::string(reinterpret_cast<const char*>(&answers->record), ConfigRecordSize)});
    // Without --colour or --mono the screen stays as chosen; where none was
    // chosen yet it is monochrome, as ENTER at the question makes it, so an
    // unattended run is never held up by the question.
    std::optional<std::uint8_t> monitorChoice = answers->monitorChoice;
    // One that a run could not read is written anew, or refused with the reason.
    const bool monitorKept = !monitorChoice && LookAtHostFile(MonitorName, HostAccess::Read).refusal == 0;
    if (!monitorKept)
        files.push_back({MonitorName, std::string(1, static_cast<char>(monitorChoice.value_or(MonochromeChoice)))});

    // Only files: what is written to a device cannot be taken back.
    for (const StationFile& file : files) {
        const HostFileLook look = LookAtHostFile(file.name, HostAccess::Write);
        if (look.refusal == 0 && !look.regular)
            return Fail(std::string(file.name) + " is a device, not a file", files);
    }
    for (StationFile& file : files) {
        const HostOpening opening = CreateHostFile(file.name, HostAccess::Write);
        if (opening.code != 0)
            return Fail(std::string(file.name) + ": " + ErrorLine(opening.code), files);
        file.descriptor = opening.descriptor;
        const HostTransfer transfer = WriteHostFile(file.descriptor, file.bytes.data(), file.bytes.size());
        if (transfer.moved < file.bytes.size()) {
            const std::int16_t code =
                transfer.hostError != 0 ? DosCodeForHostError(transfer.hostError, HostStep::Write) : IoDiskWrite;
            return Fail(std::string(file.name) + ": " + ErrorLine(code), files);
        }
    }
    std::vector<int> descriptors;
    for (StationFile& file : files) {
        descriptors.push_back(file.descriptor);
        file.descriptor = -1;
    }
    if (const int error = CloseHostFilesTogether(descriptors); error != 0) {
        std::fprintf(stderr, "rttyoff: --setup: the files could not be stored: %s; neither file was written\n",
                     ErrorLine(DosCodeForHostError(error, HostStep::Write)).c_str());
        return NotSwitchedExitCode;
    }
    if (line.verbose) {
        std::string written;
        for (const StationFile& file : files)
            written += (written.empty() ? "" : " and ") + std::string(file.name) + " " + Hex(file.bytes);
        std::fprintf(stderr, "rttyoff: %s written%s\n", written.c_str(), monitorKept ? ", @MONITOR.DAT kept" : "");
    }
    return 0;
}

}  // namespace platform
