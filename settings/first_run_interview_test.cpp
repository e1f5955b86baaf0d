/*
 * Runs the whole interview on a test rig with typed keys and an injected local hour, then checks
 * the screen rows, the exit code and ConfigBuffer. The fixture's Interview prepares a new rig and
 * a filled buffer for each run, so one test can run several cases in a loop. A result of -1 means
 * that the interview returned normally, while 0 is the code of the halt after ESC. The expected
 * texts are spelled out here, so a changed wording or row in the interview must be changed here
 * too.
 */
#include "settings/first_run_interview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/time_of_day.h"
#include "settings/settings_loader.h"
#include "testing/injected_hour.h"
#include "testing/rig.h"
#include "ui/screen.h"

namespace {

const std::string Esc = "\x1B";

constexpr const char* Heading1 = "System could not find Config.dat file.  Please answer these questions";
constexpr const char* Heading2 = "about your system and Config.dat will be created for you...";
// The interview passes only the middle part, from "your com port" to the colon; the number prompt
// adds "Enter" before it and the rest after it.
constexpr const char* PortPrompt = "Enter your com port (eg 1 for COM1:, 0 for demo): number <ESC> quits: ";
constexpr const char* ModelQuestion = "Enter receiver type (525 or 535):";
constexpr const char* MapQuestion = "Do you have a KIWA MAP unit? (y=yes):";
constexpr const char* Gmt1 = "Now we will adjust the time offset so time is referenced to GMT.";
constexpr const char* Gmt2 = "Enter the hour only (not minutes) in GMT (eg if GMT = 16:47, enter 16.";
constexpr const char* HourPrompt = "Enter the number <ESC> quits: ";

class FirstRunInterviewTest : public ::testing::Test {
protected:
    // The hour, the buffer and the colour scheme are global, so they are put back for whichever
    // test runs next.
    ~FirstRunInterviewTest() override
    {
        platform::testing::InjectHour(std::nullopt);
        ConfigBuffer = ConfigRecord{};
        UseColor = 0;
    }

    // All keys are queued before the run starts, so the list must hold an answer for each question
    // that will be asked, repeats included. The default hour 11 turns the usual answer 16 into
    // offset 5.
    int Interview(const std::vector<std::string>& keys, std::uint8_t hour = 11)
    {
        rig.emplace();
        platform::testing::InjectHour(hour);
        // Non-zero filler in every field: one the interview forgets to set can't pass for a real
        // 0, such as demo mode or no map unit.
        ConfigBuffer = ConfigRecord{0xEE, {0xEE, 0xEE}, 0xEE, -1};
        for (const std::string& batch : keys)
            rig->Type(batch);
        return rig->Run([] { RunFirstRunInterview(); });
    }

    // Row `row` up to its last non-blank, where the field's ']' ends a prompt row.
    std::string Row(int row) const { return rig->Row(row); }

    // Empty until the first Interview call, so Row and Attribute can be read only after it; each
    // further call replaces the rig and its screen.
    std::optional<platform::testing::Rig> rig;
};

std::string PromptRow(const std::string& prompt, const std::string& entry)
{
    // The field's '[' covers the prompt's last blank; inactive, it shows as a
    // blank, and the entry follows at once.
    std::string row = prompt + entry;
    // Screen rows are compared without trailing blanks, so an empty entry must also lose the blank
    // that ends the prompt.
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// Rows are numbered from 1, and only the listed ones are compared.
struct LayoutCase {
    std::int16_t model;
    std::vector<std::string> keys;
    std::vector<std::pair<int, std::string>> rows;
};

class InterviewLayoutTest : public FirstRunInterviewTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(InterviewLayoutTest, EveryAnswerRightAtTheFirstTry)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(Interview(c.keys), -1);
    for (const auto& [row, text] : c.rows)
        EXPECT_EQ(Row(row), text) << "row " << row;
    EXPECT_EQ(ReceiverTypeOf(ConfigBuffer), c.model);
}

// Model 525 gets the map question on row 13 and a blank row 14, which moves the GMT explanation
// from row 13 to row 15. The hour prompt has a fixed position and stays on row 18 for both models.
INSTANTIATE_TEST_SUITE_P(
    Models, InterviewLayoutTest,
    ::testing::Values(
        LayoutCase{525,
                   {"1\r", "525\r", "y\r", "16\r"},
                   {{1, Heading1}, {2, Heading2}, {3, ""}, {11, PromptRow(PortPrompt, "1")},
                    {12, std::string(ModelQuestion) + "525"}, {13, std::string(MapQuestion) + "y"}, {14, ""},
                    {15, Gmt1}, {16, Gmt2}, {17, ""}, {18, PromptRow(HourPrompt, "16")}, {19, ""}}},
        LayoutCase{535,
                   {"1\r", "535\r", "16\r"},
                   {{1, Heading1}, {2, Heading2}, {11, PromptRow(PortPrompt, "1")},
                    {12, std::string(ModelQuestion) + "535"}, {13, Gmt1}, {14, Gmt2}, {15, ""}, {16, ""},
                    {17, ""}, {18, PromptRow(HourPrompt, "16")}}}),
    [](const auto& testInfo) { return "Model" + std::to_string(testInfo.param.model); });

TEST_F(FirstRunInterviewTest, TheTextIsLightGreenUnderEitherScheme)
{
    // The low four bits of an attribute are the foreground: light green is 10 with colour on, and
    // shows as bright white, 15, with it off.
    for (const auto& [useColor, foreground] : {std::pair{0, 15}, std::pair{1, 10}}) {
        UseColor = static_cast<std::uint8_t>(useColor);
        Interview({"1\r", "535\r", "16\r"});
        for (int row : {1, 2, 12, 13, 14})
            EXPECT_EQ(rig->Attribute(1, row) & 0x0F, foreground) << "row " << row;
        // The question is 33 characters long, so column 34 holds the first typed digit.
        EXPECT_EQ(rig->Attribute(34, 12) & 0x0F, foreground);  // the typed answer
    }
}

TEST_F(FirstRunInterviewTest, OnlyPorts0To4AreTaken)
{
    struct Case {
        std::string entry;
        int asked;  // how often the port question was asked before "1" was taken
    };
    // 0 and 4 are the ends of the accepted range. 256 has a low byte of 0, so it would slip
    // through as port 0 if it were narrowed before the check.
    for (const Case& c : {Case{"0", 0}, Case{"4", 0}, Case{"5", 1}, Case{"256", 1}, Case{"-1", 1}}) {
        std::vector<std::string> keys{c.entry + "\r"};
        if (c.asked > 0)
            keys.push_back("1\r");
        keys.insert(keys.end(), {"535\r", "16\r"});
        EXPECT_EQ(Interview(keys), -1) << c.entry;
        EXPECT_EQ(ConfigBuffer.ComPort, c.asked > 0 ? 1 : std::stoi(c.entry)) << c.entry;
        // Asked again on a cleared screen with the headings written anew.
        EXPECT_EQ(Row(1), Heading1);
        EXPECT_EQ(Row(11), PromptRow(PortPrompt, c.asked > 0 ? std::string("1") : c.entry));
    }
}

TEST_F(FirstRunInterviewTest, AnEmptyPortFieldIsDemonstrationMode)
{
    EXPECT_EQ(Interview({"\r", "535\r", "16\r"}), -1);
    EXPECT_EQ(ConfigBuffer.ComPort, 0);
}

TEST_F(FirstRunInterviewTest, OnlyExactly525Or535IsAModel)
{
    // The model is compared as text, so blanks and a leading zero count. Four wrong entries fill
    // rows 12 to 15, and the accepted one lands on row 16.
    EXPECT_EQ(Interview({"1\r", " 525\r", "525 \r", "0525\r", "52\r", "535\r", "16\r"}), -1);
    EXPECT_EQ(Row(12), std::string(ModelQuestion) + " 525");
    // This was typed as "525" and a blank; Row drops the blank, but the question on the next row
    // shows that the entry was refused.
    EXPECT_EQ(Row(13), std::string(ModelQuestion) + "525");
    EXPECT_EQ(Row(14), std::string(ModelQuestion) + "0525");
    EXPECT_EQ(Row(15), std::string(ModelQuestion) + "52");
    EXPECT_EQ(Row(16), std::string(ModelQuestion) + "535");
    // The explanation is pushed down; the hour prompt still stands on row 18.
    EXPECT_EQ(Row(17), Gmt1);
    // The second line of the explanation falls on row 18 as well, and the prompt replaces it
    // completely.
    EXPECT_EQ(Row(18), PromptRow(HourPrompt, "16"));
    EXPECT_EQ(ReceiverTypeOf(ConfigBuffer), 535);
}

TEST_F(FirstRunInterviewTest, TheMapUnitIsYesOnlyForALineStartingWithY)
{
    struct Case {
        std::string line;
        std::uint8_t expected;
    };
    // Only the first character decides: "yes" counts, while a leading blank or an empty line means
    // no.
    for (const Case& c : {Case{"y", 1}, Case{"Y", 1}, Case{"yes", 1}, Case{"n", 0}, Case{"", 0}, Case{" y", 0}}) {
        EXPECT_EQ(Interview({"1\r", "525\r", c.line + "\r", "16\r"}), -1);
        EXPECT_EQ(ConfigBuffer.HasMapUnit, c.expected) << c.line;
    }
    // The 535 has no map question, so no key is queued for it, and the filler must still become 0.
    EXPECT_EQ(Interview({"1\r", "535\r", "16\r"}), -1);
    EXPECT_EQ(ConfigBuffer.HasMapUnit, 0);
}

TEST_F(FirstRunInterviewTest, TheOffsetIsTheGmtHourMinusTheLocalHourCutTo8Bits)
{
    struct Case {
        std::string entry;
        std::uint8_t hour;
        std::int8_t expected;
    };
    // Unwrapped: 23 at midnight is +23, not -1.
    for (const Case& c : {Case{"16", 11, 5}, Case{"3", 22, -19}, Case{"", 9, -9}, Case{"0", 0, 0},
                          Case{"23", 0, 23}, Case{"0", 23, -23}}) {
        // An empty entry counts as hour 0, so at 9 o'clock the offset is 0 - 9 = -9.
        EXPECT_EQ(Interview({"1\r", "535\r", c.entry + "\r"}, c.hour), -1);
        EXPECT_EQ(ConfigBuffer.GmtOffset, c.expected) << c.entry << " at " << int(c.hour);
    }
}

// An hour no clock shows (99 once stood as offset +83) is asked again, as a
// port the interview cannot use is: the prompt comes back with an empty field.
TEST_F(FirstRunInterviewTest, OnlyHours0To23AreTaken)
{
    struct Case {
        std::string entry;
        bool askedAgain;
    };
    for (const Case& c : {Case{"0", false}, Case{"23", false}, Case{"24", true}, Case{"99", true}, Case{"-1", true},
                          Case{"300", true}}) {
        std::vector<std::string> keys{"1\r", "535\r", c.entry + "\r"};
        if (c.askedAgain)
            keys.push_back("16\r");
        EXPECT_EQ(Interview(keys, 11), -1) << c.entry;
        // After a refusal the 16 typed next counts, giving 16 - 11 = 5; an accepted 23 gives 12.
        EXPECT_EQ(ConfigBuffer.GmtOffset, c.askedAgain ? 5 : std::stoi(c.entry) - 11) << c.entry;
        EXPECT_EQ(Row(18), PromptRow(HourPrompt, c.askedAgain ? std::string("16") : c.entry)) << c.entry;
        // Unlike a refused port, a refused hour doesn't clear the screen, so the explanation is
        // still in place.
        EXPECT_EQ(Row(13), Gmt1) << c.entry;
    }
    // Refused, then left with ESC: the program ends as at the first asking.
    EXPECT_EQ(Interview({"1\r", "535\r", "24\r", Esc}), 0);
}

TEST_F(FirstRunInterviewTest, EscAtEitherNumberEndsTheProgramWithCode0)
{
    EXPECT_EQ(Interview({Esc}), 0);
    // Here ESC comes at the hour, after three accepted answers, and the exit code is the same.
    EXPECT_EQ(Interview({"2\r", "525\r", "n\r", Esc}), 0);
}

}  // namespace
