/*
 * Exercises the text file operations one character at a time on real files in a scratch directory,
 * with lengths chosen around the handle's 128-byte buffer. The tests check what is read or stored
 * and which I/O code is pending after steps that fit or do not fit the way a file is open. Queries
 * between steps matter here: a code left pending turns the next character read or write into
 * nothing.
 */
#include "platform/dos/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_errors.h"
#include "platform/dos/io_result.h"
#include "testing/scratch_directory.h"

namespace {

using platform::testing::ScratchDirectory;

// Bytes that show their place, past more than one buffer full.
std::string Pattern(std::size_t length)
{
    // The letters repeat every 26 places and 128 is no multiple of 26, so the second buffer starts
    // with Y and not A. A buffer repeated or skipped would therefore show.
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

class TextFileTest : public ::testing::Test {
protected:
    // Taken here and in the destructor, so that no code passes from one test to another.
    TextFileTest() { LastIoResult(); }
    ~TextFileTest() override { LastIoResult(); }

    std::string ReadCharacters(std::size_t count)
    {
        std::string read;
        for (std::size_t i = 0; i < count; ++i) {
            // A call that leaves the character alone shows up as a question mark.
            char character = '?';
            ReadTextChar(file, character);
            read += character;
        }
        return read;
    }

    // Produces a failure on a handle of its own, so that a code is pending.
    static void MakeACodePending()
    {
        // Never opened, so closing it records IoFileNotOpen. The code belongs to no handle and
        // therefore holds up the others too.
        TextFile other;
        CloseText(other);
    }

    // Has to stay declared ahead of the handle, as members are destroyed in reverse order.
    ScratchDirectory scratch;
    TextFile file;  // closed before the scratch directory goes
};

struct ReadCase {
    const char* what;
    std::string content;
    std::string read;  // as many characters as are read
};

TEST_F(TextFileTest, ReadingGivesTheBytesThenEndOfFileForEver)
{
    // Three reads past the last byte show that the end is reported again and again.
    const std::string end(3, EndOfTextFile);
    const std::vector<ReadCase> cases = {
        {"two bytes", "Cx", "Cx" + end},
        {"empty file", "", end},
        {"more than a buffer full", Pattern(300), Pattern(300) + end},
        {"bytes taken unchanged", std::string("c\r\n\x00\xFF", 5), std::string("c\r\n\x00\xFF", 5) + end},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.WriteFile("@MONITOR.DAT", c.content);
        AssignText(file, "@MONITOR.DAT");
        OpenTextForReading(file);
        EXPECT_EQ(ReadCharacters(c.read.size()), c.read);
        CloseText(file);
        // Reaching the end, even repeatedly, records no failure.
        EXPECT_EQ(LastIoResult(), 0);
    }
}

// The lengths cover the ways the buffer empties. One character is stored only by the close; 128
// are stored on filling up, with nothing left for the close; 129 leave one for it; 300 fill the
// buffer twice and leave 44.
TEST_F(TextFileTest, WritingStoresExactlyTheCharactersWritten)
{
    for (std::size_t length : {std::size_t{1}, TextFile::BufferSize, TextFile::BufferSize + 1, std::size_t{300}}) {
        SCOPED_TRACE(length);
        AssignText(file, "@MONITOR.DAT");
        CreateText(file);
        for (char character : Pattern(length))
            WriteTextChar(file, character);
        CloseText(file);
        EXPECT_EQ(LastIoResult(), 0);
        EXPECT_EQ(scratch.ReadFile("@MONITOR.DAT"), Pattern(length));
    }
}

TEST_F(TextFileTest, TheMonitorFileIsFoundInAnyCaseAndEmptiedWhenCreated)
{
    scratch.WriteFile("@monitor.dat", "C and more");
    AssignText(file, "@MONITOR.DAT");
    OpenTextForReading(file);
    EXPECT_EQ(ReadCharacters(1), "C");
    CloseText(file);

    // The name stays bound after a close, so the handle can be used again without assigning it.
    CreateText(file);
    WriteTextChar(file, '\r');
    CloseText(file);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"@monitor.dat"});
    // The carriage return stands alone: no line feed is added and nothing of the old content
    // remains.
    EXPECT_EQ(scratch.ReadFile("@monitor.dat"), "\r");
}

TEST_F(TextFileTest, AMissingFileIsCreatedOnTheSameHandleWithTheNameAsWritten)
{
    AssignText(file, "@MONITOR.DAT");
    OpenTextForReading(file);
    // This query also clears the way: with the code still pending, the character written below
    // would be skipped.
    EXPECT_EQ(LastIoResult(), IoFileNotFound);
    CreateText(file);
    EXPECT_EQ(LastIoResult(), 0);
    WriteTextChar(file, 'C');
    CloseText(file);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
    EXPECT_EQ(scratch.ReadFile("@MONITOR.DAT"), "C");
}

TEST_F(TextFileTest, AfterAFailedCreationWritingAndClosingFailInTurn)
{
    AssignText(file, "NODIR\\@MONITOR.DAT");
    CreateText(file);
    EXPECT_EQ(LastIoResult(), IoPathNotFound);
    // The failed creation left the mode Closed, hence the code for a file not open for output.
    WriteTextChar(file, 'C');
    EXPECT_EQ(LastIoResult(), IoFileNotOpenForOutput);
    CloseText(file);
    EXPECT_EQ(LastIoResult(), IoFileNotOpen);
}

// Closed stands for a file created and then closed again, as opposed to one never opened.
enum class Opening { Never, ForReading, ForWriting, Closed };
enum class Step { Read, Write, Close };

struct ModeCase {
    const char* what;
    Opening opening;
    Step step;
    std::int16_t code;
};

TEST_F(TextFileTest, StepsThatDoNotFitTheWayTheFileIsOpenFail)
{
    const ModeCase cases[] = {
        {"read, never opened", Opening::Never, Step::Read, IoFileNotOpenForInput},
        {"write, never opened", Opening::Never, Step::Write, IoFileNotOpenForOutput},
        {"close, never opened", Opening::Never, Step::Close, IoFileNotOpen},
        {"write, open for reading", Opening::ForReading, Step::Write, IoFileNotOpenForOutput},
        {"read, open for writing", Opening::ForWriting, Step::Read, IoFileNotOpenForInput},
        {"read, closed", Opening::Closed, Step::Read, IoFileNotOpenForInput},
        {"write, closed", Opening::Closed, Step::Write, IoFileNotOpenForOutput},
        {"close, closed", Opening::Closed, Step::Close, IoFileNotOpen},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.WriteFile("@MONITOR.DAT", "C");
        // Some cases leave this handle open; its destructor then drops the host file at the end of
        // the round.
        TextFile handle;
        AssignText(handle, "@MONITOR.DAT");
        if (c.opening == Opening::ForReading)
            OpenTextForReading(handle);
        if (c.opening == Opening::ForWriting || c.opening == Opening::Closed)
            CreateText(handle);
        if (c.opening == Opening::Closed)
            CloseText(handle);
        // A code left from opening would make the character steps do nothing, and the case would
        // then test that code instead.
        ASSERT_EQ(LastIoResult(), 0);

        switch (c.step) {
        case Step::Read: {
            char character = 'x';
            ReadTextChar(handle, character);
            // A refused read still sets the character, so a loop that waits for the end of the
            // file can stop.
            EXPECT_EQ(character, EndOfTextFile);
            break;
        }
        case Step::Write:
            WriteTextChar(handle, 'Z');
            break;
        case Step::Close:
            CloseText(handle);
            break;
        }
        EXPECT_EQ(LastIoResult(), c.code);
    }
}

TEST_F(TextFileTest, WhileACodeIsPendingCharactersAreNeitherReadNorWritten)
{
    scratch.WriteFile("IN.DAT", "AB");
    AssignText(file, "IN.DAT");
    OpenTextForReading(file);
    MakeACodePending();
    char character = 'x';
    ReadTextChar(file, character);
    // Not EndOfTextFile: a read skipped for a pending code does not touch the character.
    EXPECT_EQ(character, 'x');
    EXPECT_EQ(LastIoResult(), IoFileNotOpen);
    EXPECT_EQ(ReadCharacters(1), "A");  // nothing was taken meanwhile

    TextFile out;
    AssignText(out, "OUT.DAT");
    CreateText(out);
    WriteTextChar(out, 'Y');
    MakeACodePending();
    // This character is lost and not held for later, so the file ends up with the Y alone.
    WriteTextChar(out, 'Z');
    // A close runs all the same, and its own failure would replace the code.
    CloseText(out);
    // The close stored the Y and succeeded, which leaves the code from before it in place.
    EXPECT_EQ(LastIoResult(), IoFileNotOpen);
    EXPECT_EQ(scratch.ReadFile("OUT.DAT"), "Y");
}

TEST_F(TextFileTest, OpeningAnOpenHandleClosesItFirstStoringHeldOutput)
{
    AssignText(file, "@MONITOR.DAT");
    CreateText(file);
    WriteTextChar(file, 'C');
    // The C is still only in the buffer. The close made here stores it and gives the file its
    // name, so the opening that follows finds it.
    OpenTextForReading(file);
    EXPECT_EQ(ReadCharacters(2), std::string("C") + EndOfTextFile);

    // Emptied again by creating it anew, reading from the start when reopened.
    CreateText(file);
    // Closing the new file with nothing written puts an empty one in place of the C.
    OpenTextForReading(file);
    EXPECT_EQ(ReadCharacters(1), std::string(1, EndOfTextFile));
    EXPECT_EQ(LastIoResult(), 0);
}

}  // namespace
