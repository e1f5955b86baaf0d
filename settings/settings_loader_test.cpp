/*
 * Runs the loader against real files in a scratch directory, with typed keys queued beforehand and
 * the clock held at 11 o'clock. A test prepares CONFIG.DAT or leaves it out, calls Load, then
 * compares the exit code, the error lines on screen, the published StationSettings and what is
 * left on disk. StationSettings and ConfigBuffer are globals, so they are zeroed before each Load
 * and after each test. Keys must be given in the order in which the interview and the error
 * prompts consume them.
 */
#include "settings/settings_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <signal.h>
#include <string>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <vector>

#include "platform/dos/io_result.h"
#include "platform/dos/time_of_day.h"
#include "settings/station_settings.h"
#include "testing/injected_hour.h"
#include "testing/rig.h"
#include "testing/scratch_directory.h"

namespace {

using platform::testing::ScratchDirectory;

const std::string Esc = "\x1B";

// The interview's answers for port 2, model 535, hour 16 at 11 o'clock.
const std::vector<std::string> Interview535 = {"2\r", "535\r", "16\r"};
// The length is given because the record holds a zero byte, at which a plain C string would end.
// 17 02 is 0x0217 = 535, the fourth byte says no map unit, and the offset is 16 - 11 = 5.
const std::string Record535{"\x02\x17\x02\x00\x05", 5};

class SettingsLoaderTest : public ::testing::Test {
protected:
    // The interview stores the GMT hour minus the local hour, so expected offsets hold only while
    // the local hour is fixed.
    SettingsLoaderTest() { platform::testing::InjectHour(11); }
    ~SettingsLoaderTest() override
    {
        platform::testing::InjectHour(std::nullopt);
        StationSettings = StationSettingsValues{};
        ConfigBuffer = ConfigRecord{};
        LastIoResult();
    }

    // One start-up of the settings module, in a fresh loader state.
    int Load(const std::vector<std::string>& keys)
    {
        // A new rig replaces the previous one, so a second Load in the same test starts without
        // the first one's screen or leftover keys.
        rig.emplace();
        // A short record overwrites only the leading bytes, so values left from an earlier load
        // would show up in the fields it lacks.
        ConfigBuffer = ConfigRecord{};
        StationSettings = StationSettingsValues{};
        for (const std::string& batch : keys)
            rig->Type(batch);
        // The result is -1 when loading returned and otherwise the code the program ended with.
        return rig->Run([] { LoadStationSettings(); });
    }

    // The rows holding an error line.
    std::vector<std::string> ErrorRows() const
    {
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row)
            if (rig->Row(row).rfind("Error #", 0) == 0)
                rows.push_back(rig->Row(row));
        return rows;
    }

    ScratchDirectory directory;
    std::optional<platform::testing::Rig> rig;
};

TEST_F(SettingsLoaderTest, AMissingFileIsMadeFromTheInterviewAndReadBack)
{
    EXPECT_EQ(Load(Interview535), -1);  // returns to the program
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), Record535);
    EXPECT_EQ(StationSettings.ComPort, 2);
    EXPECT_EQ(StationSettings.ReceiverType, 535);
    EXPECT_EQ(StationSettings.HasMapUnit, 0);
    EXPECT_EQ(StationSettings.GmtOffset, 5);
    EXPECT_TRUE(ErrorRows().empty());

    // The next start-up reads the file and asks nothing.
    EXPECT_EQ(Load({}), -1);
    EXPECT_EQ(StationSettings.ComPort, 2);
    // An empty first row shows that no question was printed; no keys were supplied to answer one
    // either.
    EXPECT_EQ(rig->Row(1), "");
}

struct RecordCase {
    const char* name;
    std::string contents;
    std::vector<std::string> keys;
    int exitCode;  // -1: loading returned and the run goes on
    std::vector<std::string> errors;
    StationSettingsValues expected;
};

// GoogleTest finds this by argument-dependent lookup and would otherwise print the case as raw
// bytes.
void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredRecordTest : public SettingsLoaderTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(StoredRecordTest, LoadsWhatTheFileHolds)
{
    const RecordCase& c = GetParam();
    directory.WriteFile("CONFIG.DAT", c.contents);
    EXPECT_EQ(Load(c.keys), c.exitCode);
    EXPECT_EQ(ErrorRows(), c.errors);
    EXPECT_EQ(StationSettings.ComPort, c.expected.ComPort);
    EXPECT_EQ(StationSettings.ReceiverType, c.expected.ReceiverType);
    EXPECT_EQ(StationSettings.HasMapUnit, c.expected.HasMapUnit);
    EXPECT_EQ(StationSettings.GmtOffset, c.expected.GmtOffset);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), c.contents);  // never written again
}

std::string RecordCaseName(const ::testing::TestParamInfo<RecordCase>& param)
{
    return param.param.name;
}

// The expected values follow the order of StationSettingsValues, map unit first, not that of the
// file. Byte ED is 237 - 256 = -19. Three bytes are enough to run on, and the missing fields stay
// 0. With two bytes the model is only its low byte, 0D = 13, which is still published before the
// program halts with code 1. The key typed at a read error is consumed but decides nothing, since
// the read is outside the retry loop.
INSTANTIATE_TEST_SUITE_P(
    Records, StoredRecordTest,
    ::testing::Values(
        RecordCase{"Port1Model525", std::string("\x01\x0D\x02\x00\x00", 5), {}, -1, {}, {0, 1, 525, 0}},
        RecordCase{"MinusNineteen", std::string("\x03\x17\x02\x01\xED", 5), {}, -1, {}, {1, 3, 535, -19}},
        RecordCase{"SevenBytesUseTheFirstFive", std::string("\x02\x17\x02\x00\x05\xAA\xBB", 7), {}, -1, {},
                   {0, 2, 535, 5}},
        RecordCase{"OddValuesArePublishedUnchanged", std::string("\x09\x58\x02\x07\x00", 5), {}, -1, {},
                   {7, 9, 600, 0}},
        RecordCase{"ThreeBytesRunAfterOneDiskError", std::string("\x01\x0D\x02", 3), {" "}, -1,
                   {"Error # 100 Disk Error"}, {0, 1, 525, 0}},
        RecordCase{"AnswerAtTheReadErrorDoesNotRetry", std::string("\x01\x17\x02\x01", 4), {Esc}, -1,
                   {"Error # 100 Disk Error"}, {1, 1, 535, 0}},
        RecordCase{"TwoBytesCannotDriveTheRun", std::string("\x01\x0D", 2), {" "}, 1, {"Error # 100 Disk Error"},
                   {0, 1, 13, 0}},
        RecordCase{"AnEmptyFileCannotDriveTheRun", "", {" "}, 1, {"Error # 100 Disk Error"}, {0, 0, 0, 0}}),
    RecordCaseName);

TEST_F(SettingsLoaderTest, ARecordTooShortToRunOnEndsWithOneLineAndCode1)
{
    directory.WriteFile("CONFIG.DAT", std::string("\x01", 1));
    EXPECT_EQ(Load({" "}), 1);
    // The single error block takes the first four rows, so this line lands on row 5.
    EXPECT_EQ(rig->Row(5), "Station settings could not be loaded from CONFIG.DAT");
    EXPECT_EQ(rig->Row(6), "");
}

TEST_F(SettingsLoaderTest, AReadOnlyFileIsRefusedAtEveryAttemptUntilEsc)
{
    directory.WriteFile("CONFIG.DAT", Record535, 0444);
    // Each key answers one failed open, and only ESC leaves the loop, which makes four errors.
    EXPECT_EQ(Load({" ", "x", "\r", Esc}), 1);
    EXPECT_EQ(ErrorRows(), std::vector<std::string>(4, "Error #   5 File access denied"));
    EXPECT_EQ(rig->Row(4), "Type <SPACE> to continue <ESC> to cancel command");
    // Nothing was read and no interview ran: the run does not go on.
    EXPECT_EQ(rig->Row(17), "Station settings could not be loaded from CONFIG.DAT");
}

TEST_F(SettingsLoaderTest, ADirectoryInThePlaceOfTheFileIsAccessDenied)
{
    directory.MakeDirectory("CONFIG.DAT");
    EXPECT_EQ(Load({Esc}), 1);
    EXPECT_EQ(ErrorRows(), std::vector<std::string>{"Error #   5 File access denied"});
}

TEST_F(SettingsLoaderTest, TheFileIsFoundWhateverItsCase)
{
    directory.WriteFile("config.dat", std::string("\x01\x0D\x02\x00\x00", 5));
    EXPECT_EQ(Load({}), -1);
    EXPECT_EQ(StationSettings.ReceiverType, 525);
    // One entry proves that the lower-case file was opened and no second one created beside it.
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"config.dat"});
}

// A link to a folder that does not exist: a name no file can be created
// under. Wine makes no symbolic links.
#if !defined(_WIN32)
TEST_F(SettingsLoaderTest, AFileThatCannotBeCreatedAsksAgainAndEscPublishesTheAnswers)
{
    // Opening finds no file; creating fails because the link leads nowhere.
    directory.MakeSymlink("CONFIG.DAT", "missing-folder/CONFIG.DAT");
    std::vector<std::string> keys = Interview535;
    keys.push_back(" ");  // try again: the interview runs again from its first question
    // Model 525 brings the map unit question, hence one answer more than for 535. The offset
    // becomes 4 - 11 = -7.
    keys.insert(keys.end(), {"3\r", "525\r", "y\r", "4\r"});
    keys.push_back(Esc);
    // The open never succeeds, yet the run goes on: a completed interview counts all 5 bytes as
    // known, so the last answers are used.
    EXPECT_EQ(Load(keys), -1);
    EXPECT_EQ(ErrorRows(), std::vector<std::string>{"Error #   2 File not found"});
    EXPECT_EQ(StationSettings.ComPort, 3);
    EXPECT_EQ(StationSettings.ReceiverType, 525);
    EXPECT_EQ(StationSettings.HasMapUnit, 1);
    EXPECT_EQ(StationSettings.GmtOffset, -7);
}
#endif

// A file-size limit stands in for a full disk where the host has one (POSIX).
#if !defined(_WIN32)
TEST_F(SettingsLoaderTest, ARecordCutShortIsNotKeptAndTheInterviewIsAskedAgain)
{
    // In a child, with a file-size limit of 3 bytes standing in for a full disk.
    const int status = platform::testing::RunInChild([] {
        // Unless ignored, this signal would kill the child at the limit; ignored, it lets the
        // write fail with an error the loader can handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{3, 3};
        // Lowering the hard limit cannot be undone without privilege, so it is confined to the
        // child.
        setrlimit(RLIMIT_FSIZE, &limit);
        platform::testing::Rig bench;
        for (const std::string& batch : Interview535)
            bench.Type(batch);
        bench.Type(" ");  // at "File not found": try again
        for (const std::string& batch : Interview535)
            bench.Type(batch);
        bench.Type(Esc);
        if (bench.Run([] { LoadStationSettings(); }) != -1)
            return 1;
        // Any other error line adds 100, so a sum of 1 means exactly one "File not found" and
        // nothing else.
        int notFound = 0;
        for (int row = 1; row <= 25; ++row) {
            if (bench.Row(row).starts_with("Error #"))
                notFound += bench.Row(row) == "Error #   2 File not found" ? 1 : 100;
        }
        if (notFound != 1)
            return 2;
        return StationSettings.ComPort == 2 && StationSettings.ReceiverType == 535 && StationSettings.GmtOffset == 5
                   ? 0
                   : 3;
    });
    EXPECT_EQ(status, 0);
    // The partial 3-byte record must be gone, or the next open would find it and skip the
    // interview.
    EXPECT_TRUE(directory.Entries().empty());
}
#endif

TEST_F(SettingsLoaderTest, EscInTheInterviewEndsWithoutWritingTheFile)
{
    // ESC is tried at the first question and at the last. The file is created only after the
    // interview returns, so neither leaves one, and the second pass again starts without a file.
    for (const std::vector<std::string>& keys : {std::vector<std::string>{Esc},
                                                 std::vector<std::string>{"1\r", "535\r", Esc}}) {
        EXPECT_EQ(Load(keys), 0);
        EXPECT_TRUE(directory.Entries().empty());
    }
}

}  // namespace
