// The pretend receiver as a user meets it: started in a terminal, wired to
// rttyoff through its link, run after run, and ended with Ctrl+C; and a
// line user of its own for what rttyoff never does wrong.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/e2e_fixture.h"
#include "testing/exit_state_checks.h"
#include "testing/settings_record.h"

namespace e2e {
namespace {

// Starts the receiver in a terminal session and checks its printed text, the link it makes and its
// exit, with rttyoff, a shell or the test itself on the other end of the line. Most cases follow
// one path: start, wait for a startup text, use the line through the link, wait for the report,
// end the receiver, look at what is left. Output is searched as one growing text, so a test waits
// for a text before it reads the part around it. Expected texts are literal, so a change of the
// receiver's wording has to be made here too.
constexpr const char* ReadyLine = "receiver ready on ";

// Gives the path stored in the link without following it, or an empty string if the path is
// missing or no symbolic link. A link whose target is gone still gives its target.
std::string LinkTarget(const std::string& path)
{
    // readlink writes no terminating zero, so the string is built from the returned length and not
    // from the buffer alone.
    std::array<char, 256> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    return length < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(length));
}

// Uses lstat, not stat, so a link that leads nowhere still counts as there. Checks that the link
// was removed depend on this: by then its device may be gone, and stat would report nothing either
// way.
bool Exists(const std::string& path)
{
    struct stat found {};
    return lstat(path.c_str(), &found) == 0;
}

// How often `text` occurs in `in`.
std::size_t Count(const std::string& in, std::string_view text)
{
    std::size_t count = 0;
    // Goes on behind each match, so matches never overlap: "aa" occurs once in "aaa". The text
    // must not be empty, because the position would then never move.
    for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        ++count;
    return count;
}

// Adds to the program fixture what a receiver test needs: a second terminal session for the
// receiver and helpers that read its output. The helpers that take the session are static, since
// they need nothing but it.
class ReceiverProgramTest : public ProgramTest {
protected:
    // Starts the receiver in the test's own directory and returns at once. The caller waits for a
    // printed text before it relies on the link or the device.
    std::unique_ptr<term_harness::TerminalSession> StartReceiver(std::vector<std::string> arguments,
                                                                 std::vector<std::string> environment = {})
    {
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_RECEIVER_BINARY;
        options.arguments = std::move(arguments);
        options.environment = term_harness::DefaultEnvironment;
        // The extra variables go behind the defaults, so a test names only what it adds.
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        options.workingDirectory = directory.Path().string();
        return std::make_unique<term_harness::TerminalSession>(options);
    }

    // All the receiver printed so far, with plain line ends.
    static std::string Printed(term_harness::TerminalSession& receiver)
    {
        // Pumps first, so that the text also holds what has arrived since the last look. The
        // carriage returns go because a terminal usually sends "\r\n" for a newline, and the tests
        // search for texts with a plain "\n" in them.
        receiver.Pump();
        std::string text;
        for (const char character : receiver.RawOutput())
            if (character != '\r')
                text += character;
        return text;
    }

    // The count covers all output since the start, not only what is new since the last call. To
    // wait for a second occurrence, pass 2 even if the first was already waited for.
    static bool WaitForPrinted(term_harness::TerminalSession& receiver, std::string_view text, std::size_t count = 1)
    {
        return receiver.WaitFor([&] { return Count(Printed(receiver), text) >= count; });
    }

    // The device named on the last line that says the receiver is ready.
    static std::string Device(term_harness::TerminalSession& receiver)
    {
        const std::string text = Printed(receiver);
        // Searches from the end, because a receiver that opens a new device prints another ready
        // line and the older one stays in the text.
        const auto at = text.rfind(ReadyLine);
        if (at == std::string::npos)
            return {};
        const auto start = at + std::string_view(ReadyLine).size();
        // The device ends at the comma: "receiver ready on /dev/pts/7, linked as ..." gives
        // "/dev/pts/7". Without a comma the rest of the text is returned, as substr cuts an
        // oversized length.
        return text.substr(start, text.find(',', start) - start);
    }

    // What the receiver printed for run `number`, from its header on.
    static std::string Run(term_harness::TerminalSession& receiver, unsigned number)
    {
        const std::string text = Printed(receiver);
        // The closing " ===" belongs to the search, so that run 1 is not found in the header of
        // run 10.
        const auto start = text.find("=== run " + std::to_string(number) + " ===");
        if (start == std::string::npos)
            return {};
        // Ends at the next run's header. For the last run there is none, and the oversized length
        // takes everything up to the end of the text.
        return text.substr(start, text.find("=== run ", start + 1) - start);
    }

    // A failed ASSERT leaves only this helper, which has to return void for it; the calling test
    // goes on with its next statement.
    static void EndWithCtrlC(term_harness::TerminalSession& receiver)
    {
        // Ctrl+C goes in as a typed key, so the path through the receiver's terminal is tested
        // too, which a signal sent to the process would skip.
        receiver.TypeCharacter(U'c', VTERM_MOD_CTRL);
        // The exit is awaited before the output is judged, so the farewell text is complete and
        // callers can check right afterwards what became of the link.
        const auto status = receiver.WaitForExit();
        ASSERT_TRUE(status.has_value()) << Printed(receiver);
        EXPECT_EQ(status->code, 0) << Printed(receiver) << receiver.StandardError();
        EXPECT_NE(Printed(receiver).find("receiver stopped"), std::string::npos) << Printed(receiver);
    }

    // Lies in the test's own directory, so tests do not meet each other's links.
    std::string LinkPath() const { return (directory.Path() / "com1").string(); }
};

// One pass of rttyoff: the model written to CONFIG.DAT and what the receiver has to say about it.
struct ModelRun {
    std::int16_t model;
    std::vector<std::string> lines;  // in the run's part of the output, in this order
};

// Three commands of two characters and a carriage return make the 9 bytes. The last entry stops
// before the duration, which differs from run to run.
const std::vector<std::string> Lines535{"line opened",
                                        "line settings: 4800 baud, 8 data bits, no parity, 1 stop bit, raw",
                                        "command H1 with carriage return",
                                        "command X0 with carriage return",
                                        "command H0 with carriage return",
                                        "line closed",
                                        "9 bytes: the commands for model 535",
                                        "4800 8N1 ok for model 535",
                                        "pause of "};
// The same three commands without carriage returns make 6 bytes, at 1200 baud instead of 4800.
const std::vector<std::string> Lines525{"line opened",
                                        "line settings: 1200 baud, 8 data bits, no parity, 1 stop bit, raw",
                                        "command H1 without carriage return",
                                        "command X0 without carriage return",
                                        "command H0 without carriage return",
                                        "line closed",
                                        "6 bytes: the commands for model 525",
                                        "1200 8N1 ok for model 525",
                                        "pause of "};

// The command the receiver prints on its run: line.
std::string RunLine(const std::string& printed)
{
    // Takes the rest of the line behind the prefix, both blanks included in the prefix, so the
    // result can be handed to a shell unchanged. Empty if no such line was printed.
    const auto at = printed.rfind("run:  ");
    if (at == std::string::npos)
        return {};
    const auto start = at + std::string_view("run:  ").size();
    return printed.substr(start, printed.find('\n', start) - start);
}

// One receiver has to serve all the runs: each gets its own header and verdict, while device and
// link stay the same until Ctrl+C.
TEST_F(ReceiverProgramTest, ServesRunAfterRunOfBothModelsOnOneLinkAndRemovesItAtCtrlC)
{
    auto receiver = StartReceiver({"--link", LinkPath()});
    // The startup text is read only after this wait; before it, the device or the run: line might
    // still be missing.
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    const std::string device = Device(*receiver);
    EXPECT_EQ(LinkTarget(LinkPath()), device);
    // The command as it stands, with the rttyoff built beside the receiver,
    // and COM2 wired to a path that is never there.
    EXPECT_EQ(RunLine(Printed(*receiver)), "RTTYOFF_COM1=" + LinkPath() + " RTTYOFF_COM2=/nonexistent/rttyoff-no-com2 " +
                                               RTTYOFF_BINARY + "   # with COM port 1 in CONFIG.DAT")
        << Printed(*receiver);

    // The models alternate, so a speed or verdict carried over from the run before would show up
    // as a wrong line.
    const std::vector<ModelRun> runs{{535, Lines535}, {525, Lines525}, {535, Lines535}, {525, Lines525}};
    directory.WriteFile("@MONITOR.DAT", "C");
    for (unsigned number = 1; number <= runs.size(); ++number) {
        const ModelRun& run = runs[number - 1];
        SCOPED_TRACE("run " + std::to_string(number) + ", model " + std::to_string(run.model));
        // Written before rttyoff starts, so that this run finds its own model in the file.
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, run.model));
        auto session = Start(LinkPath());
        const auto status = session->WaitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 0);
        ExpectRow(*session, 5, Disabled);
        // This text ends the expected list of a run and is counted over the whole output, so
        // occurrence 3 means that the third run is reported. Reading the run before that could
        // catch it half printed.
        ASSERT_TRUE(WaitForPrinted(*receiver, "pause of ", number)) << Printed(*receiver);
        const std::string printed = Run(*receiver, number);
        std::size_t at = 0;
        for (const std::string& line : run.lines) {
            // Each search starts where the previous line was found, so a line that stands only
            // before its predecessor counts as missing. Other lines may stand in between.
            at = printed.find(line, at);
            ASSERT_NE(at, std::string::npos) << "[" << line << "] missing or out of order in\n" << printed;
        }
        // The settings put back at the end are said to be that, not a new
        // speed; a 525's last command may be told before or after them.
        const auto putBack = printed.find("line settings put back: 38400 baud");
        // A missing line fails here too: find then gives npos, the largest value, which is not
        // less than any position.
        EXPECT_LT(putBack, printed.find("line closed")) << printed;
    }
    const std::string printed = Printed(*receiver);
    // As many headers as runs, so no run was split in two or reported twice; the single ready line
    // shows that no new device was opened in between.
    EXPECT_EQ(Count(printed, "=== run "), runs.size()) << printed;
    EXPECT_EQ(Count(printed, ReadyLine), 1u) << printed;
    EXPECT_EQ(LinkTarget(LinkPath()), device);
    EndWithCtrlC(*receiver);
    EXPECT_FALSE(Exists(LinkPath()));
}

// A fresh receiver must not take its own setting up of the device for a program's work: without an
// opener there is neither a run header nor any text about the line.
TEST_F(ReceiverProgramTest, NothingOfTheLineIsReportedBeforeAProgramOpensIt)
{
    auto receiver = StartReceiver({"--link", LinkPath()});
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    // Once it waits on the line, it has looked at it.
    const pid_t process = receiver->ProcessId();
    // Any of these calls counts as waiting, as the same wait can reach the kernel as a poll or as
    // a sleep, in an older or a newer form.
    ASSERT_TRUE(receiver->WaitFor([&] {
        const auto call = BlockedInSystemCall(process);
        return call == SYS_poll || call == SYS_ppoll || call == SYS_nanosleep || call == SYS_clock_nanosleep;
    }));
    EndWithCtrlC(*receiver);
    // Read after the exit, so the two checks below cover the receiver's whole output, its farewell
    // included.
    const std::string printed = Printed(*receiver);
    EXPECT_EQ(printed.find("=== run"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("line "), std::string::npos) << printed;
}

// With --once nobody types Ctrl+C: the receiver has to end by itself with code 0 and still remove
// its link.
TEST_F(ReceiverProgramTest, OnceEndsAfterOneRun)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
    // The path is joined with "=" here and given as an argument of its own in other tests, so both
    // spellings are exercised.
    auto receiver = StartReceiver({"--once", "--link=" + LinkPath()});
    // A receiver started with --once is awaited by this text, not by the "Ctrl+C ends" that the
    // tests of a lasting receiver wait for.
    ASSERT_TRUE(WaitForPrinted(*receiver, "serving one run")) << Printed(*receiver) << receiver->StandardError();
    auto session = Start(LinkPath());
    ASSERT_TRUE(session->WaitForExit().has_value());
    const auto status = receiver->WaitForExit();
    ASSERT_TRUE(status.has_value()) << Printed(*receiver);
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(Run(*receiver, 1).find("1200 8N1 ok for model 525"), std::string::npos) << Printed(*receiver);
    EXPECT_FALSE(Exists(LinkPath()));
}

// When the receiver closes its side in the middle of a run, rttyoff has to show this on its
// screen, and the receiver has to open a new device and move the link to it.
TEST_F(ReceiverProgramTest, AfterItClosesItsSideTheLinkLeadsToANewDevice)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 535));
    auto receiver = StartReceiver({"--close-after=1", "--link", LinkPath()});
    ASSERT_TRUE(WaitForPrinted(*receiver, ReadyLine)) << Printed(*receiver) << receiver->StandardError();
    const std::string first = Device(*receiver);
    {
        // The block ends the session before the new device is looked at, so nothing of the first
        // run is left when the second begins.
        auto session = Start(LinkPath());
        ASSERT_TRUE(session->WaitForExit().has_value());
        EXPECT_NE(session->ScreenText().find(NotTaken), std::string::npos) << session->ScreenText();
    }
    // The first ready line is still in the text, so only a count of 2 proves that a new one was
    // printed.
    ASSERT_TRUE(WaitForPrinted(*receiver, ReadyLine, 2)) << Printed(*receiver);
    const std::string second = Device(*receiver);
    EXPECT_NE(second, first);
    EXPECT_EQ(LinkTarget(LinkPath()), second);
    // The next run finds the new device through the same link.
    {
        auto session = Start(LinkPath());
        ASSERT_TRUE(session->WaitForExit().has_value());
    }
    // Waits for the second closing, which shows that the new device also served a run up to the
    // limit.
    ASSERT_TRUE(WaitForPrinted(*receiver, "receiver closed its side of the line after ", 2))
        << Printed(*receiver);
    EXPECT_NE(Run(*receiver, 2).find("line opened"), std::string::npos) << Printed(*receiver);
    EndWithCtrlC(*receiver);
    EXPECT_FALSE(Exists(LinkPath()));
}

// The run: line pasted into a shell as it stands, with port 2 in CONFIG.DAT:
// the shell takes it, and port 2 finds no COM2, so the run goes to COM1, the
// receiver, never to a serial port of the machine.
TEST_F(ReceiverProgramTest, TheRunLineRunsAsPastedAndPort2StaysOnTheReceiver)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(2, 535));
    // The blanks in the path make the test strict: unless the run: line quotes it, the shell would
    // split the assignment and run the wrong words.
    auto receiver = StartReceiver({"--once", "--link", (directory.Path() / "a link with blanks").string()});
    ASSERT_TRUE(WaitForPrinted(*receiver, "serving one run")) << Printed(*receiver) << receiver->StandardError();
    const std::string line = RunLine(Printed(*receiver));
    ASSERT_FALSE(line.empty()) << Printed(*receiver);

    term_harness::LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", line};
    // No device variables are added here, so those that rttyoff sees have to come from the pasted
    // line itself.
    options.environment = term_harness::DefaultEnvironment;
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession shell(options);
    const auto status = shell.WaitForExit();
    ASSERT_TRUE(status.has_value()) << shell.ScreenText();
    EXPECT_EQ(status->code, 0) << shell.StandardError();
    // Compared as a whole, so any further message from the shell or from rttyoff fails the test.
    EXPECT_EQ(shell.StandardError(),
              "rttyoff: port 2 uses COM1: COM2's device /nonexistent/rttyoff-no-com2 is missing\n");
    ExpectRow(shell, 5, Disabled);
    const auto ended = receiver->WaitForExit();
    ASSERT_TRUE(ended.has_value()) << Printed(*receiver);
    EXPECT_NE(Run(*receiver, 1).find("4800 8N1 ok for model 535"), std::string::npos) << Printed(*receiver);
}

// The commands of the man page's example that follows `heading`, as a
// script: the lines of its .EX block without their "$ ", minus signs as
// the page writes them (\-) made plain.
std::string ManPageExample(const std::string& heading)
{
    // If the page cannot be opened or the heading is not in it, the script stays empty; the test's
    // check for the receiver's command then stops it before a shell runs nothing with success.
    std::ifstream page(RTTYOFF_RECEIVER_MAN_PAGE);
    std::string script;
    bool found = false;
    bool inExample = false;
    for (std::string line; std::getline(page, line);) {
        if (line.find(heading) != std::string::npos)
            found = true;
        // Examples in front of the heading are passed over.
        if (!found)
            continue;
        if (line == ".EX") {
            inExample = true;
        } else if (line == ".EE") {
            // Stops at the end of the first block behind the heading, so later examples do not get
            // into the script.
            break;
        } else if (inExample && line.rfind("$ ", 0) == 0) {
            // Only lines with the prompt are commands; other lines of the block are left out.
            line.erase(0, 2);
            // Only the backslash is erased, so "\-\-once" becomes "--once". The search goes on at
            // the same position, where the minus now stands.
            for (auto at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
                line.erase(at, 1);
            script += line + "\n";
        }
    }
    return script;
}

// The script example of the man page, run as it stands, with the programs
// built here in the PATH: the link is waited for, so rttyoff never starts
// before it (the example once lost that race two times in three).
TEST_F(ReceiverProgramTest, TheManPagesScriptExampleRunsAsWritten)
{
    const std::string script = ManPageExample("One run at a link of one's own choosing");
    // Makes sure that the right example was found before it is run, also when the page is
    // reworded.
    ASSERT_NE(script.find("rttyoff-receiver-sim --once --link ./com1"), std::string::npos) << script;
    const std::filesystem::path bin = directory.Path() / "bin";
    std::filesystem::create_directory(bin);
    // The links give the built programs the names by which the page calls them, wherever the build
    // put them.
    std::filesystem::create_symlink(RTTYOFF_RECEIVER_BINARY, bin / "rttyoff-receiver-sim");
    std::filesystem::create_symlink(RTTYOFF_BINARY, bin / "rttyoff");
    // The script runs in a directory of its own, where its relative paths such as ./com1 end up.
    const std::filesystem::path station = directory.Path() / "station";
    std::filesystem::create_directory(station);
    directory.WriteFile("station/@MONITOR.DAT", "C");
    directory.WriteFile("station/CONFIG.DAT", SettingsRecord(1, 535));
    // Three rounds in the same directory: a link left over from one would be in the way of the
    // next, or hide that the script did not wait for a new one.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        term_harness::LaunchOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", script};
        options.environment = term_harness::DefaultEnvironment;
        // The test's own directory comes first, so installed programs of the same names are not
        // taken; the system directories supply the tools the script calls.
        options.environment.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
        // Points port 2 at a path that does not exist, so the run does not depend on the machine's
        // serial ports.
        options.environment.push_back("RTTYOFF_COM2=/dev/rttyoff-test-no-com2");
        options.workingDirectory = station.string();
        term_harness::TerminalSession shell(options);
        const auto status = shell.WaitForExit();
        ASSERT_TRUE(status.has_value()) << shell.ScreenText();
        EXPECT_EQ(status->code, 0) << shell.ScreenText() << shell.StandardError();
        ExpectRow(shell, 5, Disabled);
        // The verdict is looked for in the log in the working directory, not on the shell's
        // screen.
        std::ifstream log(station / "receiver.log");
        std::stringstream printed;
        printed << log.rdbuf();
        EXPECT_NE(printed.str().find("4800 8N1 ok for model 535"), std::string::npos) << printed.str();
        EXPECT_FALSE(Exists((station / "com1").string()));
    }
}

// What stands at the link's path before the receiver starts.
enum class InTheWay : std::uint8_t { Nothing, OldLink, File, Directory, DefaultPlace };

// One starting situation and whether the receiver may begin in it.
struct LinkCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    InTheWay before;
    bool starts;
};

// GoogleTest finds this by the argument's namespace and shows the name in its messages in place of
// the raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class LinkPlaceTest : public ReceiverProgramTest, public ::testing::WithParamInterface<LinkCase> {};

// Cases that may start go through a full life of the receiver; the others must fail with the path
// untouched.
TEST_P(LinkPlaceTest, AnOldLinkIsReplacedAndAnythingElseIsLeftAlone)
{
    const LinkCase& c = GetParam();
    std::string path = LinkPath();
    std::vector<std::string> arguments{"--link", path};
    std::vector<std::string> environment;
    switch (c.before) {
    case InTheWay::Nothing:
        break;
    case InTheWay::OldLink:
        // The target does not exist, so the receiver has to recognize the link itself rather than
        // what it leads to.
        directory.MakeSymlink("com1", "/dev/rttyoff-test-gone");
        break;
    case InTheWay::File:
        directory.WriteFile("com1", "the user's own");
        break;
    case InTheWay::Directory:
        directory.MakeDirectory("com1");
        break;
    case InTheWay::DefaultPlace:
        // Without --link the receiver chooses the place. XDG_RUNTIME_DIR points into the test's
        // directory, so the expected path is known and the user's real one is not touched.
        arguments.clear();
        environment.push_back("XDG_RUNTIME_DIR=" + directory.Path().string());
        path = (directory.Path() / "rttyoff-receiver").string();
        break;
    }
    // Taken after the setup and before the start, so that a refused start can be shown to have
    // added and removed nothing.
    const auto before = directory.Entries();
    auto receiver = StartReceiver(arguments, environment);
    if (!c.starts) {
        const auto status = receiver->WaitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 1);
        EXPECT_EQ(receiver->StandardError(),
                  "rttyoff-receiver: cannot make the link " + path + ": it exists and is not a symbolic link\n");
        EXPECT_EQ(directory.Entries(), before);
        // The list of entries would not show a file that was overwritten, so its content is
        // compared as well.
        if (c.before == InTheWay::File) {
            EXPECT_EQ(directory.ReadFile("com1"), "the user's own");
        }
        return;
    }
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    // The newline behind the path makes sure that the whole path was printed and nothing was added
    // to it.
    EXPECT_NE(Printed(*receiver).find(", linked as " + path + "\n"), std::string::npos) << Printed(*receiver);
    EXPECT_EQ(LinkTarget(path), Device(*receiver));
    EndWithCtrlC(*receiver);
    EXPECT_FALSE(Exists(path));
    // Replacing an old link is ordinary work and must not be reported as an error.
    EXPECT_EQ(receiver->StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Places, LinkPlaceTest,
                         ::testing::Values(LinkCase{"Nothing", InTheWay::Nothing, true},
                                           LinkCase{"OldLink", InTheWay::OldLink, true},
                                           LinkCase{"File", InTheWay::File, false},
                                           LinkCase{"Directory", InTheWay::Directory, false},
                                           LinkCase{"DefaultPlace", InTheWay::DefaultPlace, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The receiver may remove only its own link. When another one has taken the path by the time it
// ends, it leaves that one and says so, still with exit code 0.
TEST_F(ReceiverProgramTest, ALinkPutInItsPlaceIsNotRemoved)
{
    auto receiver = StartReceiver({"--link", LinkPath()});
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    // Made under another name first, since com1 is taken; rename then swaps it in as one step,
    // without a moment in which the path is empty.
    directory.MakeSymlink("other", "/dev/rttyoff-test-other");
    ASSERT_EQ(rename((directory.Path() / "other").c_str(), LinkPath().c_str()), 0);
    EndWithCtrlC(*receiver);
    EXPECT_EQ(LinkTarget(LinkPath()), "/dev/rttyoff-test-other");
    EXPECT_EQ(receiver->StandardError(),
              "rttyoff-receiver: left " + LinkPath() + " alone: it is no longer the receiver's link\n");
}

// A program of the test's own on the line, for speeds, framings and bytes
// that rttyoff never sends: it sets the line, waits until the receiver has
// seen that, sends, and closes once the receiver has the bytes.
struct LineUserCase {
    const char* name;
    speed_t speed;
    // False leaves the line's modes as they were found and changes only speed and stop bits.
    bool raw;
    tcflag_t stopBits;  // CSTOPB for two (a pseudo-terminal keeps no parity and always 8 data bits)
    std::string bytes;
    // A part of the receiver's report that has to appear after the line is closed.
    std::string verdict;
};

void PrintTo(const LineUserCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelCheckTest : public ReceiverProgramTest, public ::testing::WithParamInterface<LineUserCase> {};

TEST_P(ModelCheckTest, SaysWhichModelTheBytesFitAndWhetherTheLineFitsIt)
{
    const LineUserCase& c = GetParam();
    auto receiver = StartReceiver({"--link", LinkPath()});
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
    const int line = open(LinkPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(line, &settings), 0);
    if (c.raw)
        cfmakeraw(&settings);
    cfsetispeed(&settings, c.speed);
    cfsetospeed(&settings, c.speed);
    // Clears the stop bit flag before the case's value goes in, so 0 really means one stop bit,
    // whatever was set before.
    settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSTOPB)) | c.stopBits;
    ASSERT_EQ(tcsetattr(line, TCSANOW, &settings), 0);
    ASSERT_TRUE(WaitForPrinted(*receiver, "line opened")) << Printed(*receiver);
    ASSERT_EQ(write(line, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // The text " ms  " is counted as one reported byte, so the case with "H1\rX0\rH0\r" waits for
    // nine of them before it closes the line.
    ASSERT_TRUE(receiver->WaitFor([&] {
        return Count(Printed(*receiver), " ms  ") >= c.bytes.size();
    })) << Printed(*receiver);
    close(line);
    ASSERT_TRUE(WaitForPrinted(*receiver, "line closed")) << Printed(*receiver);
    ASSERT_TRUE(WaitForPrinted(*receiver, c.verdict)) << Printed(*receiver);
    EndWithCtrlC(*receiver);
}

// The bytes choose the model and only then are speed and framing judged: "H1X0H0" has no carriage
// returns and so means model 525, for which 4800 is wrong though it suits a 535. The length does
// not decide, since "H1\rX0\r" also has 6 bytes but lacks the third command and fits neither.
INSTANTIATE_TEST_SUITE_P(
    Lines, ModelCheckTest,
    ::testing::Values(
        LineUserCase{"Model535At4800", B4800, true, 0, "H1\rX0\rH0\r", "4800 8N1 ok for model 535"},
        LineUserCase{"Model525At4800", B4800, true, 0, "H1X0H0",
                     "4800 8N1 wrong for model 525, which needs 1200 8N1 on a raw line"},
        LineUserCase{"Model535At1200", B1200, true, 0, "H1\rX0\rH0\r",
                     "1200 8N1 wrong for model 535, which needs 4800 8N1 on a raw line"},
        LineUserCase{"Model535WithTwoStopBits", B4800, true, CSTOPB, "H1\rX0\rH0\r",
                     "4800 8N2 wrong for model 535, which needs 4800 8N1 on a raw line"},
        LineUserCase{"Model525OnACookedLine", B1200, false, 0, "H1X0H0",
                     "1200 8N1 on a cooked line wrong for model 525, which needs 1200 8N1 on a raw line"},
        LineUserCase{"NoPauseCommand", B4800, true, 0, "H1\rX0\r",
                     "6 bytes: the commands for neither model 525 nor model 535"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A receiver that talks all the time goes on talking while a program puts
// the device's settings back and closes it. Whatever the program finds and
// puts back, none of that talk may come back to the receiver as if the
// program had sent it.
TEST_F(ReceiverProgramTest, TalkGoesOnWhileTheSettingsGoBackAndNoneOfItComesBack)
{
    auto receiver = StartReceiver({"--chatter", "--link", LinkPath()});
    ASSERT_TRUE(WaitForPrinted(*receiver, "Ctrl+C ends")) << Printed(*receiver) << receiver->StandardError();
    const int line = open(LinkPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    // Kept unchanged as the settings to put back later; the raw ones are made from a copy.
    termios found{};
    ASSERT_EQ(tcgetattr(line, &found), 0);
    termios raw = found;
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(line, TCSANOW, &raw), 0);
    // The receiver has to notice the raw line first; if the settings went back sooner, it might
    // never see the change.
    ASSERT_TRUE(WaitForPrinted(*receiver, ", raw\n")) << Printed(*receiver);
    // The settings found, put back, but read byte by byte so that the talk
    // that comes under them can be seen; what came before is dropped.
    termios back = found;
    // In canonical mode read would hold the talk back until a line end. With VMIN 1 and VTIME 0 it
    // returns as soon as one byte is there. The other flags, echo among them, stay as found.
    back.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    back.c_cc[VMIN] = 1;
    back.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(line, TCSANOW, &back), 0);
    // Drops what arrived under the raw settings, so that what is heard below came after the
    // change.
    ASSERT_EQ(tcflush(line, TCIFLUSH), 0);
    std::string heard;
    ASSERT_TRUE(receiver->WaitFor([&] {
        // Polls with a timeout of 0 and reads only when something is ready, so the condition never
        // blocks and the wait can still run out.
        pollfd ready{line, POLLIN, 0};
        std::array<char, 64> bytes{};
        if (poll(&ready, 1, 0) == 1) {
            const ssize_t count = read(line, bytes.data(), bytes.size());
            if (count > 0)
                heard.append(bytes.data(), static_cast<std::size_t>(count));
        }
        // Two are asked for, as a single one could have been on its way while the settings
        // changed.
        return Count(heard, "R") >= 2;
    })) << "the receiver fell silent once the settings were back";
    // Everything echoed before these bytes reaches the receiver before them.
    ASSERT_EQ(write(line, "H1\r", 3), 3);
    ASSERT_TRUE(WaitForPrinted(*receiver, "command H1 with carriage return")) << Printed(*receiver);
    close(line);
    // What the receiver makes of the run comes last.
    ASSERT_TRUE(WaitForPrinted(*receiver, " bytes: ")) << Printed(*receiver);
    const std::string run = Run(*receiver, 1);
    // Exactly the 3 bytes of "H1\r" may be counted; a single echoed character of the talk would
    // raise the number.
    EXPECT_NE(run.find("line closed\n3 bytes: "), std::string::npos) << run;
    // Looks for the talk's letter as the receiver would print a byte it got, with its hexadecimal
    // code 52 in front.
    EXPECT_EQ(run.find("52 'R'"), std::string::npos) << run;
    EndWithCtrlC(*receiver);
}

// One command line that makes the receiver answer and end without serving a line.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string printed;  // part of standard output
    std::string error;    // part of standard error
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class OptionTest : public ReceiverProgramTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, AnswersAndEndsWithItsCode)
{
    const OptionCase& c = GetParam();
    auto receiver = StartReceiver(c.arguments);
    const auto status = receiver->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, c.code);
    EXPECT_NE(Printed(*receiver).find(c.printed), std::string::npos) << Printed(*receiver);
    EXPECT_NE(receiver->StandardError().find(c.error), std::string::npos) << receiver->StandardError();
    // An empty text is found in any string, so the check above proves nothing when no error is
    // expected; here standard error must really be empty.
    if (c.error.empty()) {
        EXPECT_EQ(receiver->StandardError(), "");
    }
    EXPECT_FALSE(Exists(LinkPath()));
}

// Help and version end with 0 and write to standard output. An unknown option, a missing path and
// a count that is no number all end with 2 and name the argument as it was given.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionTest,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, "usage: rttyoff-receiver [--link PATH] [--once]", ""},
        OptionCase{"ShortHelp", {"-h"}, 0, "usage: rttyoff-receiver [--link PATH] [--once]", ""},
        OptionCase{"Version", {"--version"}, 0, std::string("rttyoff-receiver (rttyoff) ") + RTTYOFF_VERSION + "\n", ""},
        OptionCase{"Unknown", {"--loud"}, 2, "", "rttyoff-receiver: unknown or incomplete option '--loud'\nusage:"},
        OptionCase{"LinkWithoutPath", {"--link"}, 2, "", "unknown or incomplete option '--link'"},
        OptionCase{"CountNotANumber", {"--close-after=x"}, 2, "", "unknown or incomplete option '--close-after=x'"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The options the usage names, each once as "--name".
std::vector<std::string> OptionsInUsage(const std::string& usage)
{
    std::vector<std::string> names;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // Only lines indented by exactly two blanks start an option; deeper ones are passed over,
        // even if they mention one.
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos || line.compare(at, 2, "--") != 0 || at != 2)
            continue;
        // Cuts off the value, so "  --link PATH" gives "--link". If none of these characters
        // follows, the rest of the line is the name.
        const auto end = line.find_first_of(" =[", at);
        names.push_back(line.substr(at, end - at));
    }
    return names;
}

TEST_F(ReceiverProgramTest, TheManPageDescribesEveryOptionTheUsageNamesWithExamples)
{
    auto receiver = StartReceiver({"--help"});
    ASSERT_TRUE(receiver->WaitForExit().has_value());
    const auto names = OptionsInUsage(Printed(*receiver));
    // Guards against a usage whose layout no longer fits the parser: with an empty list the loop
    // at the end would check nothing and pass.
    EXPECT_GE(names.size(), 8u) << Printed(*receiver);
    std::ifstream page(RTTYOFF_RECEIVER_MAN_PAGE);
    std::stringstream source;
    source << page.rdbuf();
    // In the page's source a minus is written \-.
    std::string text = source.str();
    // Makes the names comparable with the usage, which prints plain minus signs.
    for (auto at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    // The first line of each entry (after .TP), and the commands of the examples.
    std::vector<std::string> entries;
    std::vector<std::string> examples;
    std::istringstream lines(text);
    bool inExamples = false;
    // Keeps the previous line as well, because an entry is known only by the .TP in front of it.
    for (std::string line, last; std::getline(lines, line); last = line) {
        // Any section heading switches this, so examples count only between .SH EXAMPLES and the
        // next .SH.
        if (line.rfind(".SH", 0) == 0)
            inExamples = line == ".SH EXAMPLES";
        if (last == ".TP")
            entries.push_back(line);
        // Accepts both shell prompts, "$" and "#", so examples meant for root count too.
        if (inExamples && (line.rfind("$ rttyoff-receiver-sim", 0) == 0 || line.rfind("# rttyoff-receiver-sim", 0) == 0))
            examples.push_back(line);
    }
    // The name has to end where the match ends or be followed by a blank, "=" or "[", so a longer
    // option that merely begins with the same letters does not count as a mention.
    const auto mentions = [](const std::string& line, const std::string& name) {
        const auto at = line.find(name);
        return at != std::string::npos &&
               (at + name.size() == line.size() || std::string(" =[").find(line[at + name.size()]) != std::string::npos);
    };
    for (const std::string& name : names) {
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& line) { return mentions(line, name); }))
            << name << " has no entry of its own";
        // These two only print something and end, so an entry is enough for them; the others need
        // an example as well.
        if (name != "--help" && name != "--version") {
            EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [&](const auto& line) { return mentions(line, name); }))
                << name << " is in no example";
        }
    }
}

}  // namespace
}  // namespace e2e
