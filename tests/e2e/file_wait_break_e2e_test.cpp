// CONFIG.DAT or @MONITOR.DAT a link to a device that nobody writes to: a
// pseudo-terminal no program types on; or @MONITOR.DAT a terminal that the
// user may only write and that takes no output (stopped, as by Ctrl-S). The
// program waits in its read or write of the file; Ctrl-Break (SIGINT),
// SIGTERM and SIGHUP end that wait as they end the console's: exit 255, the
// terminal's modes as they were, and no file created. (The program's own
// terminal is never waited on: it is refused as a file.)

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

const std::string DemoRecord("\x00\x17\x02\x00\x00", 5);

// A pseudo-terminal whose far side this test holds and never writes to.
class IdleTerminal {
public:
    IdleTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::array<char, 128> name{};
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
            ptsname_r(master_, name.data(), name.size()) == 0)
            path_ = name.data();
    }
    ~IdleTerminal()
    {
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }

    // Takes no more output, and may only be written, by user nobody alone.
    bool StopForNobodyToWrite()
    {
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return slave_ >= 0 && tcflow(slave_, TCOOFF) == 0 && chown(path_.c_str(), Nobody, Nobody) == 0 &&
               chmod(path_.c_str(), S_IWUSR) == 0;
    }
    IdleTerminal(const IdleTerminal&) = delete;
    IdleTerminal& operator=(const IdleTerminal&) = delete;

    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

enum class Device { IdleTerminal, StoppedTerminalOnlyWritable };

struct FileCase {
    const char* name;
    const char* file;  // the one that is a link to the device
    Device device;
};

// The monitor file that cannot be read is created: written as the device it
// is, once the question is answered, and stored at the close.
constexpr FileCase Files[] = {
    {"MonitorFileIsAnIdleTerminal", "@MONITOR.DAT", Device::IdleTerminal},
    {"MonitorFileIsAStoppedTerminal", "@MONITOR.DAT", Device::StoppedTerminalOnlyWritable},
    {"ConfigIsAnIdleTerminal", "CONFIG.DAT", Device::IdleTerminal},
};

struct SignalCase {
    const char* name;
    int number;
};

constexpr SignalCase Signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Whether the process has `path` open and sleeps in a system call that
// waits for it: the read itself, or a wait before the read.
bool WaitsOn(pid_t process, const std::string& path)
{
    bool open = false;
    std::error_code gone;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", gone)) {
        std::error_code unreadable;
        open = open || std::filesystem::read_symlink(entry.path(), unreadable) == path;
    }
    if (!open)
        return false;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos || line.size() < afterName + 3 || line[afterName + 2] != 'S')
        return false;
    const std::optional<long> call = BlockedInSystemCall(process);
    return call == SYS_read || call == SYS_write || call == SYS_ppoll;
}

class FileWaitBreakTest : public ProgramTest,
                          public ::testing::WithParamInterface<std::tuple<FileCase, SignalCase>> {};

TEST_P(FileWaitBreakTest, EndsWith255AndLeavesTerminalAndFilesAsTheyWere)
{
    const FileCase& file = std::get<0>(GetParam());
    const int signal = std::get<1>(GetParam()).number;
    const bool writes = file.device == Device::StoppedTerminalOnlyWritable;
    if (writes) {
        if (geteuid() != 0)
            GTEST_SKIP() << "a terminal only nobody may write needs root";
        if (!NobodyCanRunTheProgram())
            GTEST_SKIP() << "user nobody cannot run " << RTTYOFF_BINARY << " here";
    }
    IdleTerminal idle;
    ASSERT_FALSE(idle.Path().empty()) << "no pseudo-terminal to link to";
    if (writes) {
        ASSERT_TRUE(idle.StopForNobodyToWrite());
    }
    const std::string device = idle.Path();
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", DemoRecord);
    std::filesystem::remove(directory.Path() / file.file);
    directory.MakeSymlink(file.file, device);
    if (writes) {
        // The directory and the record nobody's own, as for any user's run.
        for (const std::filesystem::path& path : {directory.Path(), directory.Path() / "CONFIG.DAT"})
            ASSERT_EQ(chown(path.c_str(), Nobody, Nobody), 0);
    }
    const std::vector<std::string> entriesBefore = directory.Entries();
    const termios terminalBefore = FreshTerminalModes();

    term_harness::LaunchOptions options;
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.workingDirectory = directory.Path().string();
    options.program = RTTYOFF_BINARY;
    if (writes) {
        const std::vector<std::string> nobody = AsNobody();
        options.program = nobody.front();
        options.arguments.assign(nobody.begin() + 1, nobody.end());
        options.arguments.push_back(RTTYOFF_BINARY);
    }
    auto session = std::make_unique<term_harness::TerminalSession>(options);
    if (writes) {
        ASSERT_TRUE(session->WaitForText(1, MonitorQuestion)) << session->ScreenText() << session->StandardError();
        session->TypeText("\r");
    }
    ASSERT_TRUE(session->WaitFor([&] { return WaitsOn(session->ProcessId(), device); }))
        << "the program does not wait on " << device << "\n"
        << session->ScreenText() << session->StandardError();
    session->Signal(signal);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the wait did not end\n" << session->ScreenText();
    EXPECT_EQ(status->code, BreakExitCode) << "ended by signal " << status->signal << "\n"
                                           << session->StandardError();

    EXPECT_TRUE(SameModes(terminalBefore, session->Modes())) << "the terminal's modes";
    EXPECT_FALSE(session->AlternateScreen());
    EXPECT_TRUE(session->CursorVisible());
    EXPECT_EQ(directory.Entries(), entriesBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / file.file));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<FileCase, SignalCase>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(FileIsADevice, FileWaitBreakTest,
                         ::testing::Combine(::testing::ValuesIn(Files), ::testing::ValuesIn(Signals)), CaseName);

}  // namespace
}  // namespace e2e
