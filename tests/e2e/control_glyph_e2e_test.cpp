// Control characters (0 to 31) and the PC's upper half (127 to 255) typed
// into the first-run interview's port field and its model line reach the
// terminal only as code page 437 glyphs. Every byte the real binary writes
// to its pseudo-terminal must be text or part of a control sequence of the
// kind terminal descriptions hold; no raw C0 or C1 control byte may get through. Keys come
// from the terminal itself, or from a pipe on standard input, where every
// byte is a key and no line discipline stands in between.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/control_characters.h"
#include "platform/console/cp437.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "testing/e2e_fixture.h"
#include "testing/terminal_output_check.h"
#include "ui/keyboard.h"

namespace e2e {
namespace {

using term_harness::TerminalSession;

constexpr unsigned char FirstHighByte = 0x80;
constexpr std::uint8_t NoBreakSpace = 0xFF;

// The interview, typed at.

constexpr int PortRow = 11;
constexpr int ModelRow = 12;
constexpr int HourRow = 18;
constexpr int StatusRow = 25;
constexpr int InsertColumn = 31;
constexpr std::string_view InsertWord = "Insert";
// Messages that do not fit right of the port field end at column 79 of row 25.
constexpr std::size_t MessageAreaFrom = 40;
const std::string PortPromptRow = PortPrompt + EmptyField;
const std::string HourPromptRow = HourPrompt + EmptyField;

constexpr int PortFieldWidth = 5;

// Characters the terminal's line discipline takes for itself and never
// passes on: Ctrl+C, Ctrl+\ and Ctrl+Z raise signals, Ctrl+Q and Ctrl+S
// start and stop the output. ENTER and ESC end the field; they come last.
constexpr std::string_view TakenByTheTerminal = "\x03\x1c\x1a\x11\x13";

std::string Utf8(char32_t codePoint)
{
    std::string text;
    platform::AppendUtf8(text, codePoint);
    return text;
}

// What one typed key does to the empty port field, so the test knows what to
// wait for before the next: the editor answers a wrong key with a beep and a
// message and drops keys typed meanwhile.
class PortField {
public:
    enum class Reaction { Message, InsertToggles, Silent };

    Reaction React(std::uint8_t code)
    {
        switch (code) {
        case KeyIns:
            return Reaction::InsertToggles;
        case KeyDel:
            return Reaction::Silent;
        case KeyHome:
        case KeyEnd:  // the field holds only blanks
            cursor_ = 0;
            return Reaction::Silent;
        case KeyBackspace:
            cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
            return Reaction::Silent;
        case KeyLeft:
            if (cursor_ == 0)
                return Reaction::Message;
            --cursor_;
            return Reaction::Silent;
        case KeyRight:
            if (cursor_ == PortFieldWidth)
                return Reaction::Message;
            ++cursor_;
            return Reaction::Silent;
        default:
            return Reaction::Message;  // a code of no editing key, or no character of a number
        }
    }

private:
    int cursor_ = 0;
};

bool InsertShown(TerminalSession& session)
{
    const std::string row = session.RowText(StatusRow);
    return row.size() >= InsertColumn - 1 + InsertWord.size() &&
           row.substr(InsertColumn - 1, InsertWord.size()) == InsertWord;
}

bool MessageShown(TerminalSession& session)
{
    return session.RowText(StatusRow).size() > MessageAreaFrom;
}

// A key for the port field: the bytes sent and the code the editor sees.
struct FieldKey {
    std::string bytes;
    std::uint8_t code;
};

struct Variant {
    const char* name;
    bool keysOnAPipe;  // standard input a pipe; the terminal only shows
    bool utf8;
};

void PrintTo(const Variant& variant, std::ostream* out)
{
    *out << variant.name;
}

class ControlGlyphTest : public ProgramTest, public ::testing::WithParamInterface<Variant> {
protected:
    void SetUp() override
    {
        ignoredPipeSignal_ = signal(SIGPIPE, SIG_IGN);  // a program that ended early must not end the test
        directory.WriteFile("@MONITOR.DAT", "C");
    }
    void TearDown() override
    {
        if (keys_ >= 0)
            close(keys_);
        signal(SIGPIPE, ignoredPipeSignal_);
    }

    void Launch()
    {
        term_harness::LaunchOptions options;
        options.environment = Environment("/dev/rttyoff-test-no-com1");
        if (!GetParam().utf8) {
            for (std::string& variable : options.environment) {
                if (variable.rfind("LANG=", 0) == 0 || variable.rfind("LC_ALL=", 0) == 0)
                    variable = variable.substr(0, variable.find('=') + 1) + "C";
            }
        }
        options.workingDirectory = directory.Path().string();
        if (!GetParam().keysOnAPipe) {
            options.program = RTTYOFF_BINARY;
            session_ = std::make_unique<TerminalSession>(options);
            return;
        }
        // Standard input from a FIFO in the scratch directory, through a
        // shell that stays only for the redirection (and keeps a launcher,
        // a memory checker say, on the program itself).
        const std::string fifo = (directory.Path() / "keys").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$@\" < keys", "sh"};
        for (const std::string& word : term_harness::Launcher())
            options.arguments.push_back(word);
        options.arguments.push_back(RTTYOFF_BINARY);
        session_ = std::make_unique<TerminalSession>(options);
        // Opening for writing succeeds once the shell has the FIFO open for reading.
        ASSERT_TRUE(session_->WaitFor([&] {
            keys_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return keys_ >= 0;
        })) << "the program never opened its standard input";
        fcntl(keys_, F_SETFL, fcntl(keys_, F_GETFL) & ~O_NONBLOCK);
    }

    void Send(std::string_view bytes)
    {
        if (!GetParam().keysOnAPipe) {
            session_->SendBytes(bytes);
            return;
        }
        ASSERT_EQ(write(keys_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Every key that is no editing key, ENTER or ESC gets a message; the
    // editing keys get the insert toggle behind them, whose indicator shows
    // that both were handled.
    void TypeIntoPortField(const FieldKey& key, PortField& field)
    {
        const int bells = session_->BellCount();
        const bool insert = InsertShown(*session_);
        const PortField::Reaction reaction = field.React(key.code);
        Send(key.bytes);
        if (reaction == PortField::Reaction::Silent)
            Send(std::string(1, static_cast<char>(KeyIns)));
        const bool handled =
            reaction == PortField::Reaction::Message
                ? session_->WaitFor([&] { return session_->BellCount() > bells && MessageShown(*session_); })
                : session_->WaitFor([&] { return InsertShown(*session_) != insert; });
        ASSERT_TRUE(handled) << "key code " << int{key.code} << " was not handled\n" << session_->ScreenText();
    }

    // The keys for the port field: the control characters that reach the
    // program, then every character of the upper half as the terminal sends
    // it (as UTF-8, in a UTF-8 locale) or as the byte itself on a pipe.
    std::vector<FieldKey> FieldKeys() const
    {
        const Variant& variant = GetParam();
        std::vector<FieldKey> keys;
        // NUL: Ctrl+Space at a terminal, the first half of an extended key on a pipe.
        keys.push_back(FieldKey{variant.keysOnAPipe ? std::string("\0\x9B", 2) : std::string(1, '\0'), 0});
        for (int code = 1; code < 0x20; ++code) {
            const auto byte = static_cast<char>(code);
            if (code == ControlCharacter::CarriageReturn || code == ControlCharacter::Escape || (variant.keysOnAPipe && code == ControlCharacter::LineFeed))
                continue;
            if (!variant.keysOnAPipe && TakenByTheTerminal.find(byte) != std::string_view::npos)
                continue;
            keys.push_back(FieldKey{std::string(1, byte), static_cast<std::uint8_t>(code)});
        }
        if (variant.keysOnAPipe) {
            for (int code = ControlCharacter::Delete; code <= 0xFF; ++code)
                keys.push_back(FieldKey{std::string(1, static_cast<char>(code)), static_cast<std::uint8_t>(code)});
        } else if (variant.utf8) {
            for (int code = FirstHighByte; code <= 0xFF; ++code)
                keys.push_back(FieldKey{Utf8(platform::Cp437ToUnicode(static_cast<std::uint8_t>(code))),
                                        static_cast<std::uint8_t>(code)});
        }
        return keys;
    }

    // The model line takes every key: control characters and extended keys
    // are not echoed, the others are, as their glyphs. From a terminal the
    // upper half comes as the glyphs' UTF-8 where the locale has it, and then
    // as raw bytes, which no locale here can read. The line is no model, so
    // the question comes again.
    void TypeIntoModelLine()
    {
        const Variant& variant = GetParam();
        std::string bytes = variant.keysOnAPipe ? std::string("\0\x9B", 2) : std::string(1, '\0');
        std::string& echoed = echoed_;
        for (int code = 1; code < 0x20; ++code) {
            const auto byte = static_cast<char>(code);
            if (code == ControlCharacter::CarriageReturn || code == ControlCharacter::LineFeed)
                continue;
            if (!variant.keysOnAPipe && (code == ControlCharacter::Escape || TakenByTheTerminal.find(byte) != std::string_view::npos))
                continue;
            bytes += byte;
        }
        // A 7-bit terminal has no way to type the upper half; DEL from a
        // terminal is its Backspace key, so the house comes only from a pipe.
        if (variant.keysOnAPipe || variant.utf8) {
            for (int code = ControlCharacter::Delete; code <= 0xFF; ++code) {
                const auto glyph = static_cast<std::uint8_t>(code);
                bytes += variant.keysOnAPipe ? std::string(1, static_cast<char>(code))
                                             : Utf8(platform::Cp437ToUnicode(glyph));
                if (variant.keysOnAPipe || code != ControlCharacter::Delete)
                    echoed += variant.utf8 ? Utf8(platform::Cp437ToUnicode(glyph))
                                           : std::string(1, platform::posix::AsciiApproximation(glyph));
            }
        }
        // A blank at a row's end, the non-breaking one too, may be left out.
        const std::string noBreakSpace = Utf8(platform::Cp437ToUnicode(NoBreakSpace));
        for (bool trimmed = true; trimmed;) {
            trimmed = false;
            if (!echoed.empty() && echoed.back() == ' ') {
                echoed.pop_back();
                trimmed = true;
            } else if (echoed.size() >= noBreakSpace.size() &&
                       echoed.compare(echoed.size() - noBreakSpace.size(), noBreakSpace.size(), noBreakSpace) == 0) {
                echoed.resize(echoed.size() - noBreakSpace.size());
                trimmed = true;
            }
        }
        Send(bytes);
        EXPECT_TRUE(session_->WaitFor([&] { return ModelLines().find(echoed) != std::string::npos; }))
            << "the typed characters are not shown as glyphs\n" << session_->ScreenText();

        if (!variant.keysOnAPipe) {
            std::string raw;
            for (int code = ControlCharacter::Delete; code <= 0xFF; ++code)
                raw += static_cast<char>(code);
            // Bytes that make no character are keys the line does not take;
            // the key behind them in the same write shows.
            const std::size_t dashes = Count(ModelLines(), "-");
            Send(raw + "-");
            ASSERT_TRUE(session_->WaitFor([&] { return Count(ModelLines(), "-") > dashes; }))
                << "the key behind the raw bytes was lost\n" << session_->ScreenText();
        }
        const std::size_t asked = Count(ModelLines(), ModelQuestion);
        Send("\r");
        ASSERT_TRUE(session_->WaitFor([&] { return Count(ModelLines(), ModelQuestion) > asked; }))
            << "the model question did not come again\n" << session_->ScreenText();
    }

    // Rows 12 to 24, where the model line and its echo run on, as one text.
    std::string ModelLines() { return Rows(ModelRow, StatusRow - 1); }

    std::string Rows(int first, int last)
    {
        std::string text;
        for (int row = first; row <= last; ++row)
            text += session_->RowText(row);
        return text;
    }

    static std::size_t Count(std::string_view text, std::string_view what)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    std::unique_ptr<TerminalSession> session_;
    std::string echoed_;  // the glyphs the model line shows

private:
    int keys_ = -1;
    sighandler_t ignoredPipeSignal_ = SIG_DFL;
};

TEST_P(ControlGlyphTest, TypedCharactersReachTheTerminalOnlyAsGlyphs)
{
    const Variant& variant = GetParam();
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(session_->WaitForText(PortRow, PortPromptRow)) << session_->ScreenText();

    PortField field;
    for (const FieldKey& key : FieldKeys())
        ASSERT_NO_FATAL_FAILURE(TypeIntoPortField(key, field));
    Send("\r");  // an empty field: port 0, a demonstration run

    ASSERT_TRUE(session_->WaitForText(ModelRow, ModelQuestion)) << session_->ScreenText();
    ASSERT_NO_FATAL_FAILURE(TypeIntoModelLine());
    Send("535\r");

    // ESC at the hour: the run ends there, and its last picture, the typed
    // glyphs in it, is printed on the terminal's own screen.
    ASSERT_TRUE(session_->WaitForText(HourRow, HourPromptRow)) << session_->ScreenText();
    Send("\x1b");
    const auto status = session_->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session_->ScreenText();
    EXPECT_EQ(status->code, 0) << session_->StandardError();
    EXPECT_FALSE(session_->AlternateScreen());
    EXPECT_NE(Rows(1, StatusRow).find(echoed_), std::string::npos) << "the last picture lacks the typed glyphs\n"
                                                                   << session_->ScreenText();

    const std::string& output = session_->RawOutput();
    const std::optional<std::string> problem = ForeignByte(output, variant.utf8);
    EXPECT_FALSE(problem.has_value()) << *problem;
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, ControlGlyphTest,
                         ::testing::Values(Variant{"FromTheTerminal", false, true},
                                           Variant{"FromTheTerminalInA7BitLocale", false, false},
                                           Variant{"FromAPipe", true, true},
                                           Variant{"FromAPipeInA7BitLocale", true, false}),
                         VariantName);

}  // namespace
}  // namespace e2e
