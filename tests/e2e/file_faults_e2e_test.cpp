// File faults as an operator meets them: the real program in a terminal,
// with CONFIG.DAT and @MONITOR.DAT on a disk that is full or read-only, past
// a file-size limit, with no file handle free, or in the place of something
// that is not a file the program may write. Each run shows the codes the
// start-up shows for them, ends as it should, leaves the terminal as it
// found it and no file short under its name; once there is room again, the
// next run asks for what is missing and works.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "testing/e2e_fixture.h"
#include "tools/term_harness/launcher.h"

namespace e2e {
namespace {

using platform::testing::ScratchDirectory;

constexpr const char* NotLoaded = "Station settings could not be loaded from CONFIG.DAT";
constexpr const char* Continue = "Type <SPACE> to continue";
constexpr const char* ContinueOrCancel = "Type <SPACE> to continue <ESC> to cancel command";

constexpr const char* Esc = "\x1B";
constexpr const char* PrLimit = "/usr/bin/prlimit";

// Port 0 (a demonstration run), model 535: the run goes on without a receiver.
const std::string DemoRecord("\x00\x17\x02\x00\x00", 5);

// Where the program's files lie.
enum class Disk { Scratch, Full, ReadOnly };

// A row of the screen to wait for, and the keys that answer it.
struct Step {
    int row;
    std::string text;
    std::string keys;
};

const std::vector<Step> Interview = {
    {11, std::string(PortPrompt) + "[     ]", "0\r"},
    {12, ModelQuestion, "535\r"},
    {18, std::string(HourPrompt) + "[     ]", "12\r"},
};

// A first run on a disk that takes no byte: the monitor question, answered
// with C, the close that cannot store the byte, answered with C as well (so
// the screen stays in colour), then the interview and its file not kept.
const std::vector<Step> FirstRunStoringNothing = {
    {1, MonitorQuestion, "C"},
    {2, "Error # 101 Disk Write Error", ""},
    {4, Continue, "C"},
    Interview[0],
    Interview[1],
    Interview[2],
    {19, "Error #   2 File not found", ""},
    {21, ContinueOrCancel, Esc},
};

// The monitor question, answered with ENTER, then the write and the close
// of the file reported in turn, each answered with SPACE.
const std::vector<Step> MonitorFileNotCreated = {
    {1, MonitorQuestion, "\r"},
    {2, "Error # 105 File not open for output", ""},
    {4, Continue, " "},
    {6, "Error # 103 File not open", ""},
    {8, Continue, " "},
};

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Arrangements, each in the directory the program runs in.
void Nothing(const ScratchDirectory&)
{
}

void MonitorAndRecord(const ScratchDirectory& directory)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", DemoRecord);
}

void MonitorOnly(const ScratchDirectory& directory)
{
    directory.WriteFile("@MONITOR.DAT", "C");
}

void RecordOnly(const ScratchDirectory& directory)
{
    directory.WriteFile("CONFIG.DAT", DemoRecord);
}

void ConfigIsADirectory(const ScratchDirectory& directory)
{
    MonitorOnly(directory);
    directory.MakeDirectory("CONFIG.DAT");
}

void ConfigIsAFifo(const ScratchDirectory& directory)
{
    MonitorOnly(directory);
    mkfifo((directory.Path() / "CONFIG.DAT").c_str(), 0666);
}

void GiveToNobody(const std::filesystem::path& path)
{
    [[maybe_unused]] const int owned = lchown(path.c_str(), Nobody, Nobody);
}

// All of it nobody's own, the record without a write bit.
void ConfigWithoutWriteBitsOfNobody(const ScratchDirectory& directory)
{
    MonitorOnly(directory);
    directory.WriteFile("CONFIG.DAT", DemoRecord, 0444);
    for (const char* name : {"@MONITOR.DAT", "CONFIG.DAT"})
        GiveToNobody(directory.Path() / name);
    GiveToNobody(directory.Path());
}

// A directory nobody may enter but not write, with a record nobody may use.
void UnwritableDirectoryForNobody(const ScratchDirectory& directory)
{
    RecordOnly(directory);
    GiveToNobody(directory.Path() / "CONFIG.DAT");
    std::filesystem::permissions(directory.Path(), std::filesystem::perms(0755));
}

void MonitorIsADirectory(const ScratchDirectory& directory)
{
    RecordOnly(directory);
    directory.MakeDirectory("@MONITOR.DAT");
}

void MonitorIsAFifo(const ScratchDirectory& directory)
{
    RecordOnly(directory);
    mkfifo((directory.Path() / "@MONITOR.DAT").c_str(), 0666);
}

void MonitorLinkIntoAMissingFolder(const ScratchDirectory& directory)
{
    RecordOnly(directory);
    directory.MakeSymlink("@MONITOR.DAT", "missing-folder/@MONITOR.DAT");
}

// The program's own terminal, which it holds in raw mode: read as a file it
// would take the keys typed there for the file's bytes.
void ConfigIsTheProgramsTerminal(const ScratchDirectory& directory)
{
    MonitorOnly(directory);
    directory.MakeSymlink("CONFIG.DAT", "/dev/tty");
}

void ConfigIsTheProgramsStandardInput(const ScratchDirectory& directory)
{
    MonitorOnly(directory);
    directory.MakeSymlink("CONFIG.DAT", "/dev/stdin");
}

void MonitorFileIsTheProgramsTerminal(const ScratchDirectory& directory)
{
    RecordOnly(directory);
    directory.MakeSymlink("@MONITOR.DAT", "/dev/tty");
}

// No limit on the size of the files the program writes.
constexpr int NoSizeLimit = -1;

struct FileFaultCase {
    const char* name;
    Disk disk;
    bool asNobody;
    bool noFreeFileHandle;
    int fileSizeLimit;  // bytes, or NoSizeLimit
    void (*arrange)(const ScratchDirectory&);
    std::vector<Step> steps;
    int exitCode;
    Step closing;  // the row the run ends with
    // What the named files hold afterwards; nothing: missing.
    std::map<std::string, std::optional<std::string>> filesAfter;
    // What standard error says, where a case says.
    std::optional<std::string> standardError = std::nullopt;
};

void PrintTo(const FileFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// A record or a byte that could not be stored whole is not kept: the
// record's second open finds no file (2), and a key other than ESC runs the
// interview again; the monitor question is asked again on the next run.
const FileFaultCase Cases[] = {
    {"FullDiskWhileTheRecordIsWritten", Disk::Full, false, false, NoSizeLimit, MonitorOnly,
     Then(Then(Interview, {{19, "Error #   2 File not found", ""}, {21, ContinueOrCancel, " "}}),
          Then(Interview, {{19, "Error #   2 File not found", ""}, {21, ContinueOrCancel, Esc}})),
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", "C"}}},
    {"FullDiskAndEscAtTheError", Disk::Full, false, false, NoSizeLimit, MonitorOnly,
     Then(Interview, {{19, "Error #   2 File not found", ""}, {21, ContinueOrCancel, Esc}}),
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", "C"}}},
    {"FullDiskOnAFirstRun", Disk::Full, false, false, NoSizeLimit, Nothing, FirstRunStoringNothing,
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", std::nullopt}}},
    {"FileSizeLimitZeroOnAFirstRun", Disk::Scratch, false, false, 0, Nothing, FirstRunStoringNothing,
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", std::nullopt}}},
    // The monitor's one byte fits; the record is cut after its third byte.
    {"FileSizeLimitInsideTheRecord", Disk::Scratch, false, false, 3, Nothing,
     Then(Then({{1, MonitorQuestion, "C"}}, Interview),
          {{19, "Error #   2 File not found", ""}, {21, ContinueOrCancel, Esc}}),
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", "C"}}},
    {"ReadOnlyDiskHoldingTheRecord", Disk::ReadOnly, false, false, NoSizeLimit, MonitorAndRecord,
     {{2, "Error # 150 Disk is write protected", ""},
      {4, ContinueOrCancel, " "},
      {6, "Error # 150 Disk is write protected", ""},
      {8, ContinueOrCancel, Esc}},
     1, {9, NotLoaded, ""}, {{"CONFIG.DAT", DemoRecord}, {"@MONITOR.DAT", "C"}}},
    {"ReadOnlyDiskWithoutTheRecord", Disk::ReadOnly, false, false, NoSizeLimit, MonitorOnly,
     Then(Interview, {{19, "Error #   2 File not found", ""}, {21, ContinueOrCancel, Esc}}),
     0, {5, Disabled, ""}, {{"CONFIG.DAT", std::nullopt}, {"@MONITOR.DAT", "C"}}},
    // The record, too, is opened for writing, and refused.
    {"ReadOnlyDiskWithoutTheMonitorFile", Disk::ReadOnly, false, false, NoSizeLimit, RecordOnly,
     Then(MonitorFileNotCreated, {{10, "Error # 150 Disk is write protected", ""}, {12, ContinueOrCancel, Esc}}),
     1, {13, NotLoaded, ""}, {{"CONFIG.DAT", DemoRecord}, {"@MONITOR.DAT", std::nullopt}}},
    {"NoFreeFileHandle", Disk::Scratch, false, true, NoSizeLimit, MonitorAndRecord,
     Then(MonitorFileNotCreated, {{10, "Error #   4 Too many open files", ""},
                                  {12, ContinueOrCancel, " "},
                                  {14, "Error #   4 Too many open files", ""},
                                  {16, ContinueOrCancel, Esc}}),
     1, {17, NotLoaded, ""}, {{"CONFIG.DAT", DemoRecord}, {"@MONITOR.DAT", "C"}}},
    {"ConfigIsADirectory", Disk::Scratch, false, false, NoSizeLimit, ConfigIsADirectory,
     {{2, "Error #   5 File access denied", ""},
      {4, ContinueOrCancel, "x"},
      {6, "Error #   5 File access denied", ""},
      {8, ContinueOrCancel, Esc}},
     1, {9, NotLoaded, ""}, {{"@MONITOR.DAT", "C"}}},
    {"ConfigIsAFifo", Disk::Scratch, false, false, NoSizeLimit, ConfigIsAFifo,
     {{2, "Error #   5 File access denied", ""},
      {4, ContinueOrCancel, " "},
      {6, "Error #   5 File access denied", ""},
      {8, ContinueOrCancel, Esc}},
     1, {9, NotLoaded, ""}, {{"@MONITOR.DAT", "C"}}},
    {"ConfigWithoutWriteBitsForAnOrdinaryUser", Disk::Scratch, true, false, NoSizeLimit,
     ConfigWithoutWriteBitsOfNobody,
     {{2, "Error #   5 File access denied", ""},
      {4, ContinueOrCancel, " "},
      {6, "Error #   5 File access denied", ""},
      {8, ContinueOrCancel, Esc}},
     1, {9, NotLoaded, ""}, {{"CONFIG.DAT", DemoRecord}, {"@MONITOR.DAT", "C"}}},
    {"MonitorFileInADirectoryTheUserMayNotWrite", Disk::Scratch, true, false, NoSizeLimit,
     UnwritableDirectoryForNobody, MonitorFileNotCreated, 0, {5, Disabled, ""},
     {{"CONFIG.DAT", DemoRecord}, {"@MONITOR.DAT", std::nullopt}}},
    {"MonitorFileIsADirectory", Disk::Scratch, false, false, NoSizeLimit, MonitorIsADirectory,
     MonitorFileNotCreated, 0, {5, Disabled, ""}, {{"CONFIG.DAT", DemoRecord}}},
    {"MonitorFileIsAFifo", Disk::Scratch, false, false, NoSizeLimit, MonitorIsAFifo, MonitorFileNotCreated,
     0, {5, Disabled, ""}, {{"CONFIG.DAT", DemoRecord}}},
    {"MonitorFileIsALinkIntoAMissingFolder", Disk::Scratch, false, false, NoSizeLimit,
     MonitorLinkIntoAMissingFolder, MonitorFileNotCreated, 0, {5, Disabled, ""}, {{"CONFIG.DAT", DemoRecord}}},
    // Refused as a file that cannot be read, also by the keys typed at its
    // prompts, and named once on standard error.
    {"ConfigIsALinkToTheProgramsTerminal", Disk::Scratch, false, false, NoSizeLimit, ConfigIsTheProgramsTerminal,
     {{2, "Error #   5 File access denied", ""},
      {4, ContinueOrCancel, " "},
      {6, "Error #   5 File access denied", ""},
      {8, ContinueOrCancel, Esc}},
     1, {9, NotLoaded, ""}, {{"@MONITOR.DAT", "C"}}, "rttyoff: CONFIG.DAT: is this program's own terminal\n"},
    {"ConfigIsALinkToTheProgramsStandardInput", Disk::Scratch, false, false, NoSizeLimit,
     ConfigIsTheProgramsStandardInput,
     {{2, "Error #   5 File access denied", ""}, {4, ContinueOrCancel, Esc}},
     1, {5, NotLoaded, ""}, {{"@MONITOR.DAT", "C"}}, "rttyoff: CONFIG.DAT: is this program's own terminal\n"},
    {"MonitorFileIsALinkToTheProgramsTerminal", Disk::Scratch, false, false, NoSizeLimit,
     MonitorFileIsTheProgramsTerminal, MonitorFileNotCreated, 0, {5, Disabled, ""}, {{"CONFIG.DAT", DemoRecord}},
     "rttyoff: @MONITOR.DAT: is this program's own terminal\n" + DemonstrationLine},
};

// Every row with its number, for failure messages.
std::string NumberedRows(const term_harness::TerminalSession& session)
{
    std::string rows;
    for (int row = 1; row <= session.Rows(); ++row)
        rows += std::to_string(row) + "|" + session.RowText(row) + "\n";
    return rows;
}

std::string CaseName(const ::testing::TestParamInfo<FileFaultCase>& info)
{
    return info.param.name;
}

// The modes a fresh pseudo-terminal starts with, as the harness gives it to the program.
termios FreshTerminalModes()
{
    termios modes{};
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        tcgetattr(slave, &modes);
        close(slave);
    }
    close(master);
    return modes;
}

class FileFaultTest : public ProgramTest, public ::testing::WithParamInterface<FileFaultCase> {
protected:
    void TearDown() override
    {
        if (mounted_)
            umount2(directory.Path().c_str(), MNT_DETACH);
    }

    // A small file system of its own as the program's directory.
    bool MountDisk()
    {
        if (!platform::testing::EnterPrivateMountNamespace() ||
            mount("rttyoff-test", directory.Path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return false;
        mounted_ = true;
        return true;
    }

    void FillDisk() const
    {
        std::ofstream filler(directory.Path() / "FILLER", std::ios::binary);
        const std::string block(4096, 'F');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

    bool MakeReadOnly() const
    {
        return mount(nullptr, directory.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Room again: the filler gone, the disk writable.
    bool MakeRoom(Disk disk) const
    {
        if (disk == Disk::ReadOnly)
            return mount(nullptr, directory.Path().c_str(), nullptr, MS_REMOUNT, nullptr) == 0;
        std::error_code missing;
        std::filesystem::remove(directory.Path() / "FILLER", missing);
        return true;
    }

    // A run with room for the files: the questions for what is missing, with
    // the answers that keep colour and make a demonstration run, then the
    // closing line, and both files whole.
    void ExpectTheNextRunToWork()
    {
        const bool monitorMissing = !std::filesystem::exists(directory.Path() / "@MONITOR.DAT");
        const bool recordMissing = !std::filesystem::exists(directory.Path() / "CONFIG.DAT");
        std::vector<Step> steps;
        if (monitorMissing)
            steps.push_back({1, MonitorQuestion, "C"});
        if (recordMissing)
            steps.insert(steps.end(), Interview.begin(), Interview.end());
        auto session = Launch({});
        for (const Step& step : steps) {
            ASSERT_TRUE(session->WaitFor([&] { return session->RowText(step.row) == step.text; }))
                << "next run: row " << step.row << " expected [" << step.text << "]\n" << NumberedRows(*session);
            session->TypeText(step.keys);
        }
        const auto status = session->WaitForExit();
        ASSERT_TRUE(status.has_value()) << NumberedRows(*session);
        EXPECT_EQ(status->code, 0) << session->StandardError();
        ExpectRow(*session, 5, Disabled);
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
        const std::string record = directory.ReadFile("CONFIG.DAT");
        ASSERT_EQ(record.size(), DemoRecord.size());
        EXPECT_EQ(record.substr(0, 4), DemoRecord.substr(0, 4));
    }

    std::unique_ptr<term_harness::TerminalSession> Launch(const std::vector<std::string>& wrapper)
    {
        term_harness::LaunchOptions options;
        options.environment = Environment("/dev/rttyoff-test-no-com1");
        options.workingDirectory = directory.Path().string();
        if (wrapper.empty()) {
            options.program = RTTYOFF_BINARY;
        } else {
            options.program = wrapper.front();
            options.arguments.assign(wrapper.begin() + 1, wrapper.end());
            options.arguments.push_back(RTTYOFF_BINARY);
        }
        return std::make_unique<term_harness::TerminalSession>(options);
    }

    // The descriptor the program's first file gets, seen in a run of its own
    // that waits at the monitor question with the file it creates open. A
    // limit of that number leaves the program no descriptor for a file;
    // descriptors above it that the program inherited do not matter.
    std::optional<int> FirstFileDescriptor()
    {
        ScratchDirectory probe;
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.environment = Environment("/dev/rttyoff-test-no-com1");
        options.workingDirectory = probe.Path().string();
        term_harness::TerminalSession session(options);
        if (!session.WaitForText(1, MonitorQuestion))
            return std::nullopt;
        const std::optional<pid_t> child = OnlyChild();
        if (!child)
            return std::nullopt;
        // The file being created is the one in the probe's directory.
        const std::string where = probe.Path().string() + "/";
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(*child) + "/fd")) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with(where))
                return std::stoi(entry.path().filename().string());
        }
        return std::nullopt;
    }

    static std::optional<pid_t> OnlyChild()
    {
        std::vector<pid_t> children;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream list(task.path() / "children");
            for (pid_t child = 0; list >> child;)
                children.push_back(child);
        }
        if (children.size() != 1)
            return std::nullopt;
        return children.front();
    }

    bool mounted_ = false;
};

TEST_P(FileFaultTest, ShowsTheCodesEndsAsItShouldAndRestoresTheTerminal)
{
    const FileFaultCase& c = GetParam();
    std::vector<std::string> wrapper;
    if (c.asNobody) {
        if (geteuid() != 0)
            GTEST_SKIP() << "running the program as user nobody needs root";
        if (!NobodyCanRunTheProgram())
            GTEST_SKIP() << "user nobody cannot run " << RTTYOFF_BINARY << " here";
        wrapper = AsNobody();
    }
    if (c.noFreeFileHandle) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime needs descriptors of its own (it probes
        // memory through a pipe), so a program without any reports false
        // faults; the plain build and the in-process seam cover this case.
        GTEST_SKIP() << "the sanitizer runtime cannot run without free descriptors";
#endif
        if (term_harness::UnderLauncher())
            GTEST_SKIP() << "a memory checker cannot run without free descriptors";
        if (access(PrLimit, X_OK) != 0)
            GTEST_SKIP() << "no " << PrLimit << " to lower the open-file limit with";
        const std::optional<int> descriptor = FirstFileDescriptor();
        ASSERT_TRUE(descriptor.has_value()) << "cannot see the program's descriptors";
        wrapper = {PrLimit, "--nofile=" + std::to_string(*descriptor), "--"};
    }
    if (c.fileSizeLimit != NoSizeLimit) {
        if (access(PrLimit, X_OK) != 0)
            GTEST_SKIP() << "no " << PrLimit << " to set a file-size limit with";
        wrapper = {PrLimit, "--fsize=" + std::to_string(c.fileSizeLimit), "--"};
    }
    if (c.disk != Disk::Scratch && !MountDisk())
        GTEST_SKIP() << "no private mount here; the in-process file fault tests cover this case";
    c.arrange(directory);
    if (c.disk == Disk::Full)
        FillDisk();
    if (c.disk == Disk::ReadOnly) {
        ASSERT_TRUE(MakeReadOnly());
    }

    const termios before = FreshTerminalModes();
    auto session = Launch(wrapper);
    for (const Step& step : c.steps) {
        ASSERT_TRUE(session->WaitFor([&] { return session->RowText(step.row) == step.text; }))
            << "row " << step.row << " expected [" << step.text << "]\n" << NumberedRows(*session)
            << session->StandardError();
        if (!step.keys.empty())
            session->TypeText(step.keys);
    }
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << NumberedRows(*session);
    EXPECT_EQ(status->code, c.exitCode) << session->StandardError();
    ExpectRow(*session, c.closing.row, c.closing.text);
    if (c.standardError) {
        EXPECT_EQ(session->StandardError(), *c.standardError);
    }

    const termios after = session->Modes();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_TRUE(session->CursorVisible());
    EXPECT_FALSE(session->AlternateScreen());

    for (const auto& [name, bytes] : c.filesAfter) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = directory.Path() / name;
        if (!bytes) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        } else {
            ASSERT_TRUE(std::filesystem::is_regular_file(path));
            EXPECT_EQ(directory.ReadFile(name), *bytes);
        }
    }
    for (const std::string& entry : directory.Entries())
        EXPECT_FALSE(entry.starts_with(".")) << "left behind: " << entry;

    if (c.disk != Disk::Scratch || c.fileSizeLimit != NoSizeLimit) {
        SCOPED_TRACE("the next run, with room");
        ASSERT_TRUE(MakeRoom(c.disk));
        ExpectTheNextRunToWork();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(Cases), CaseName);

}  // namespace
}  // namespace e2e
