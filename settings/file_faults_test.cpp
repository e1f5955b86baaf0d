// The start-up's file steps, the monitor choice and the settings loader, on
// real files with host faults injected at the file services' system calls:
// for faults the test machine cannot produce for real (a disk that turns
// read-only or fails between the creation and the close) and for full and
// read-only disks where no private mount is allowed.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/io_result.h"
#include "platform/dos/time_of_day.h"
#include "settings/settings_loader.h"
#include "settings/station_settings.h"
#include "testing/host_faults.h"
#include "testing/injected_hour.h"
#include "testing/rig.h"
#include "testing/scratch_directory.h"
#include "testing/settings_record.h"
#include "ui/monitor_choice.h"
#include "ui/screen.h"

namespace {

using platform::testing::HostCall;
using platform::testing::ScratchDirectory;

constexpr int StartUpReturned = -1;
const std::string Esc = "\x1B";
// Port 2, model 535, hour 16 answered at 11 o'clock.
const std::vector<std::string> Interview = {"2\r", "535\r", "16\r"};
const std::string InterviewRecord = platform::testing::SettingsRecord(2, 535, 0, 5);
// Port 0, model 525: what a stored record holds.
const std::string StoredRecord = platform::testing::SettingsRecord(0, 525);

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct SeamCase {
    const char* name;
    std::vector<std::pair<HostCall, int>> faults;
    std::map<std::string, std::string> filesBefore;
    std::vector<std::string> keys;
    int exitCode;
    std::vector<std::string> errors;  // the error rows, top to bottom
    std::uint8_t useColor;
    std::int16_t receiverType;        // as published
    std::map<std::string, std::optional<std::string>> filesAfter;  // nothing: missing
};

void PrintTo(const SeamCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::map<std::string, std::string> MonitorFile = {{"@MONITOR.DAT", "C"}};
const std::map<std::string, std::string> RecordFile = {{"CONFIG.DAT", StoredRecord}};

// A record that could not be written whole is not kept: the open after it
// finds no file (2), and any key but ESC runs the interview again.
const SeamCase Cases[] = {
    {"FullDiskWhileTheRecordIsWritten", {{HostCall::Write, ENOSPC}}, MonitorFile,
     Then(Then(Interview, {" "}), Then(Interview, {Esc})), StartUpReturned, {"Error #   2 File not found"}, 1, 535,
     {{"CONFIG.DAT", std::nullopt}}},
    {"FullDiskAndEscAtTheError", {{HostCall::Write, ENOSPC}}, MonitorFile, Then(Interview, {Esc}),
     StartUpReturned, {"Error #   2 File not found"}, 1, 535, {{"CONFIG.DAT", std::nullopt}}},
    {"ReadOnlyDiskHoldingTheRecord", {{HostCall::OpenForWriting, EROFS}}, {{"@MONITOR.DAT", "C"}, {"CONFIG.DAT", StoredRecord}},
     {" ", Esc}, 1, {"Error # 150 Disk is write protected", "Error # 150 Disk is write protected"}, 1, 0,
     {{"CONFIG.DAT", StoredRecord}}},
    {"ReadOnlyDiskWithoutTheRecord", {{HostCall::CreateUnnamed, EROFS}}, MonitorFile, Then(Interview, {Esc}),
     StartUpReturned, {"Error #   2 File not found"}, 1, 535, {{"CONFIG.DAT", std::nullopt}}},
    {"RecordNotStoredAtTheClose", {{HostCall::Sync, EIO}}, MonitorFile, Then(Interview, {Esc}), StartUpReturned,
     {"Error #   2 File not found"}, 1, 535, {{"CONFIG.DAT", std::nullopt}}},
    // The answer to the question is the choice for this run, though not stored;
    // the keys that answer the error blocks do not replace it.
    {"MonitorFileCannotBeCreated", {{HostCall::CreateUnnamed, EROFS}}, RecordFile, {"C", " ", " "},
     StartUpReturned, {"Error # 105 File not open for output", "Error # 103 File not open"}, 1, 525,
     {{"@MONITOR.DAT", std::nullopt}}},
    {"MonitorDiskTurnsReadOnlyBeforeTheClose", {{HostCall::Name, EROFS}}, RecordFile, {"\r", "c"},
     StartUpReturned, {"Error # 150 Disk is write protected"}, 0, 525, {{"@MONITOR.DAT", std::nullopt}}},
    // Held until the close, the byte finds no room; no file is left, and the next run asks again.
    {"MonitorFileOnAFullDisk", {{HostCall::Write, ENOSPC}}, RecordFile, {"C", " "}, StartUpReturned,
     {"Error # 101 Disk Write Error"}, 1, 525, {{"@MONITOR.DAT", std::nullopt}}},
};

std::string CaseName(const ::testing::TestParamInfo<SeamCase>& info)
{
    return info.param.name;
}

class StartUpFileFaultTest : public ::testing::TestWithParam<SeamCase> {
protected:
    StartUpFileFaultTest() { platform::testing::InjectHour(11); }
    ~StartUpFileFaultTest() override
    {
        platform::testing::ClearHostErrors();
        platform::testing::InjectHour(std::nullopt);
        StationSettings = StationSettingsValues{};
        ConfigBuffer = ConfigRecord{};
        UseColor = 0;
        LastIoResult();
    }

    std::vector<std::string> ErrorRows() const
    {
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) {
            if (rig.Row(row).starts_with("Error #"))
                rows.push_back(rig.Row(row));
        }
        return rows;
    }

    ScratchDirectory directory;
    platform::testing::Rig rig;
};

TEST_P(StartUpFileFaultTest, ShowsTheCodesTheStartUpShowsAndKeepsWhatWasStored)
{
    const SeamCase& c = GetParam();
    for (const auto& [name, bytes] : c.filesBefore)
        directory.WriteFile(name, bytes);
    for (const auto& [call, error] : c.faults)
        platform::testing::InjectHostError(call, error);
    for (const std::string& keys : c.keys)
        rig.Type(keys);

    EXPECT_EQ(rig.Run([] {
                  ChooseMonitor();
                  LoadStationSettings();
              }),
              c.exitCode);
    platform::testing::ClearHostErrors();

    EXPECT_EQ(ErrorRows(), c.errors);
    EXPECT_EQ(UseColor, c.useColor);
    if (c.exitCode == StartUpReturned) {
        EXPECT_EQ(StationSettings.ReceiverType, c.receiverType);
    }
    for (const auto& [name, bytes] : c.filesAfter) {
        SCOPED_TRACE(name);
        if (!bytes) {
            EXPECT_FALSE(std::filesystem::exists(directory.Path() / name));
        } else {
            EXPECT_EQ(directory.ReadFile(name), *bytes);
        }
    }
    // Nothing half made is left beside the files.
    for (const std::string& entry : directory.Entries())
        EXPECT_TRUE(entry == "CONFIG.DAT" || entry == "@MONITOR.DAT") << entry;
}

INSTANTIATE_TEST_SUITE_P(Faults, StartUpFileFaultTest, ::testing::ValuesIn(Cases), CaseName);

}  // namespace
