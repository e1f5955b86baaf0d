/*
 * Checks record files against real files in a scratch directory: the stored bytes, short reads,
 * name matching, creation, and the code each step leaves pending. Most cases use five-byte records
 * and run as tables, with SCOPED_TRACE naming the failing row. Because the pending code is shared
 * by the whole process and stays until taken, the tests query LastIoResult at the points where a
 * code is due, and the fixture empties it around each test.
 */
#include "platform/dos/record_file.h"

#include <gtest/gtest.h>


#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/host_errors.h"
#if defined(_WIN32)
#include "platform/host/windows/files.h"
#endif
#include "platform/dos/io_result.h"
#include "testing/scratch_directory.h"

namespace {

using platform::testing::ScratchDirectory;

constexpr std::uint16_t ConfigRecordSize = 5;
// Port 2, model 535, no MAP unit, GMT five hours ahead.
const std::string ConfigRecordBytes("\x02\x17\x02\x00\x05", ConfigRecordSize);

// Fills buffers before a read; a byte that still holds it afterwards was not touched by
// ReadRecords. The record bytes used here do not contain it.
constexpr char Unread = '\xAA';

class RecordFileTest : public ::testing::Test {
protected:
    // Taken before and after, so a code left by other tests cannot show up here, nor one from here
    // elsewhere.
    RecordFileTest() { LastIoResult(); }
    ~RecordFileTest() override { LastIoResult(); }

    // The bytes of `count` records read from the start of `name`, with the
    // buffer filled with Unread beforehand.
    std::string ReadFromStart(const char* name, std::uint16_t recordSize, std::uint16_t count)
    {
        // Closes the file if a previous case left it open, which would go unnoticed unless its
        // close failed.
        AssignFile(file, name);
        OpenRecordFile(file, recordSize);
        std::string buffer(std::size_t{recordSize} * count, Unread);
        ReadRecords(file, buffer.data(), count, &bytesRead);
        return buffer;
    }

    // The descriptors the process holds; on Windows the files the host's
    // file services hold open.
    static std::size_t OpenDescriptorCount()
    {
#if defined(_WIN32)
        return platform::windows::OpenFileCount();
#else
        // The iterator itself holds a descriptor on the directory while it counts. It is included
        // in every count, so only differences between two counts mean anything.
        const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
#endif
    }

    ScratchDirectory scratch;
    RecordFile file;  // closed before the scratch directory goes
    std::uint16_t bytesRead = 0;  // by the last ReadFromStart
};

TEST_F(RecordFileTest, CreatedRecordIsStoredByteForByteAndReadBack)
{
    AssignFile(file, "CONFIG.DAT");
    CreateRecordFile(file, ConfigRecordSize);
    EXPECT_TRUE(IsOpen(file));
    WriteRecords(file, ConfigRecordBytes.data(), 1);
    CloseFile(file);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), ConfigRecordBytes);

    // Reads through a second open of the same handle, so the bytes must come from the stored file.
    EXPECT_EQ(ReadFromStart("CONFIG.DAT", ConfigRecordSize, 1), ConfigRecordBytes);
    CloseFile(file);
    EXPECT_EQ(LastIoResult(), 0);
}

// One read: the file's content and the number of records asked for, then the pending code, the
// whole buffer and the byte count expected.
struct ReadCase {
    const char* what;
    std::string content;
    std::uint16_t count;
    std::int16_t code;
    std::string buffer;
    std::uint16_t bytesRead;
};

TEST_F(RecordFileTest, ShortFilesGiveDiskReadWithTheBytesThatWereRead)
{
    const std::string unread2(2, Unread);
    // In the last case two records ask for 10 bytes and the file has 8. The 8 are delivered and
    // counted, the last two buffer bytes keep the filler, and the code is IoDiskRead. A file
    // longer than asked, as in the second case, is no error.
    const std::vector<ReadCase> cases = {
        {"exact record", ConfigRecordBytes, 1, 0, ConfigRecordBytes, 5},
        {"longer file", ConfigRecordBytes + "\x07\x08", 1, 0, ConfigRecordBytes, 5},
        {"three bytes", "\x01\x0D\x02", 1, IoDiskRead, std::string("\x01\x0D\x02") + unread2, 3},
        {"empty file", "", 1, IoDiskRead, std::string(ConfigRecordSize, Unread), 0},
        {"second record cut short", ConfigRecordBytes + "\x07\x08\x09", 2,
         IoDiskRead, ConfigRecordBytes + "\x07\x08\x09" + unread2, 8},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.WriteFile("CONFIG.DAT", c.content);
        EXPECT_EQ(ReadFromStart("CONFIG.DAT", ConfigRecordSize, c.count), c.buffer);
        EXPECT_EQ(LastIoResult(), c.code);
        EXPECT_EQ(bytesRead, c.bytesRead);
        CloseFile(file);
        // The short read's code was taken above, so a 0 here shows that closing after a short read
        // succeeds.
        EXPECT_EQ(LastIoResult(), 0);
    }
}

// Because each file contains its own path, the bytes read back tell which of several candidates
// was opened.
struct NameCase {
    std::vector<std::string> existing;  // each file holds its own path
    const char* dosName;
    const char* opened;
};

TEST_F(RecordFileTest, NamesAreMatchedWithoutRegardToCase)
{
    const std::vector<NameCase> cases = {
        {{"config.dat"}, "CONFIG.DAT", "config.dat"},
        {{"Config.Dat"}, "config.DAT", "Config.Dat"},
        {{"sub/config.dat"}, "SUB\\CONFIG.DAT", "sub/config.dat"},
        {{"Sub/Config.dat"}, "sub/CONFIG.dat", "Sub/Config.dat"},
        {{"a/b/x.dat"}, ".\\A\\..\\a\\B\\X.DAT", "a/b/x.dat"},
        // The exact spelling wins; otherwise the least in byte order.
        {{"CONFIG.DAT", "config.dat"}, "config.dat", "config.dat"},
        {{"config.dat", "CONFIG.DAT"}, "Config.Dat", "CONFIG.DAT"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.dosName);
        // A new directory for each case, so that files of one case cannot match the names of the
        // next.
        ScratchDirectory fresh;
        for (const std::string& path : c.existing) {
            fresh.MakeDirectory(std::filesystem::path(path).parent_path().string());
            fresh.WriteFile(path, path);
        }
        const std::string expected(c.opened);
        // The expected path is read as a single record of its own length: "sub/config.dat" is one
        // record of 14 bytes. "CONFIG.DAT" and "config.dat" have equal length but different bytes,
        // so a wrong match still fails.
        EXPECT_EQ(ReadFromStart(c.dosName, static_cast<std::uint16_t>(expected.size()), 1), expected);
        EXPECT_EQ(LastIoResult(), 0);
        CloseFile(file);
    }
}

// The files present beforehand, the name to create, then the full listing afterwards, directories
// included, and the path that must hold the new record.
struct CreateCase {
    std::vector<std::string> existingFiles;  // each holds seven bytes
    const char* dosName;
    std::vector<std::string> entriesAfter;
    const char* written;
};

TEST_F(RecordFileTest, CreatingTakesTheNameAsWrittenOrEmptiesTheFileItMatches)
{
    const std::vector<CreateCase> cases = {
        {{}, "CONFIG.DAT", {"CONFIG.DAT"}, "CONFIG.DAT"},
        {{}, "Mixed.Dat", {"Mixed.Dat"}, "Mixed.Dat"},
        {{"config.dat"}, "CONFIG.DAT", {"config.dat"}, "config.dat"},
        {{"CONFIG.DAT"}, "CONFIG.DAT", {"CONFIG.DAT"}, "CONFIG.DAT"},
        {{"Sub/other.dat"}, "SUB\\NEW.DAT", {"Sub", "Sub/NEW.DAT", "Sub/other.dat"}, "Sub/NEW.DAT"},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.dosName);
        ScratchDirectory fresh;
        for (const std::string& path : c.existingFiles) {
            fresh.MakeDirectory(std::filesystem::path(path).parent_path().string());
            // Two bytes longer than a record: if the old file were overwritten in place without
            // being emptied, "67" would remain after the five new bytes.
            fresh.WriteFile(path, "1234567");
        }
        AssignFile(file, c.dosName);
        CreateRecordFile(file, ConfigRecordSize);
        WriteRecords(file, ConfigRecordBytes.data(), 1);
        CloseFile(file);
        EXPECT_EQ(LastIoResult(), 0);
        // Comparing the full listing also shows that no second file in another case and no
        // temporary file is left behind.
        EXPECT_EQ(fresh.Entries(), c.entriesAfter);
        EXPECT_EQ(fresh.ReadFile(c.written), ConfigRecordBytes);
    }
}

TEST_F(RecordFileTest, OpeningAnOpenHandleClosesItFirst)
{
    // Holds two whole records, so a read that wrongly continued from the old position would return
    // the second one and not the first.
    scratch.WriteFile("CONFIG.DAT", ConfigRecordBytes + "\x07\x08\x09\x0A\x0B");
    scratch.WriteFile("OTHER.DAT", "12345");
    const std::size_t before = OpenDescriptorCount();
    std::array<char, ConfigRecordSize> record{};

    AssignFile(file, "CONFIG.DAT");
    OpenRecordFile(file, ConfigRecordSize);
    ReadRecords(file, record.data(), 1);
    // Opened again: a fresh start at the first record, on one descriptor.
    OpenRecordFile(file, ConfigRecordSize);
    ReadRecords(file, record.data(), 1);
    EXPECT_EQ(std::string(record.data(), record.size()), ConfigRecordBytes);
    // One more than before and not two, so the first open's descriptor was released by the second.
    EXPECT_EQ(OpenDescriptorCount(), before + 1);

    // Created anew: the name keeps the old record until the new file is closed.
    CreateRecordFile(file, ConfigRecordSize);
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), ConfigRecordBytes + "\x07\x08\x09\x0A\x0B");

    // Binding an open handle to another name closes it too.
    AssignFile(file, "OTHER.DAT");
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(OpenDescriptorCount(), before);
    // The new file was closed without a write, so it takes the name as an empty file and both old
    // records are gone.
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), "");
    EXPECT_EQ(LastIoResult(), 0);
}

// A step is a plain function pointer, so the lambdas in the table capture nothing and work only on
// the handle they are given.
struct HandleStep {
    const char* what;
    void (*step)(RecordFile&);
};

TEST_F(RecordFileTest, StepsOnAHandleThatIsNotOpenGiveFileNotOpen)
{
    const std::array steps = {
        HandleStep{"read", [](RecordFile& f) {
                       std::array<char, ConfigRecordSize> record{};
                       ReadRecords(f, record.data(), 1);
                   }},
        HandleStep{"write", [](RecordFile& f) { WriteRecords(f, ConfigRecordBytes.data(), 1); }},
        HandleStep{"close", [](RecordFile& f) { CloseFile(f); }},
    };
    for (const HandleStep& s : steps) {
        SCOPED_TRACE(s.what);
        // Covers both ways of not being open: this handle was never bound or opened, while `file`
        // below is bound, created and closed before the same step runs on it.
        RecordFile neverOpened;
        s.step(neverOpened);
        EXPECT_EQ(LastIoResult(), IoFileNotOpen);

        AssignFile(file, "CONFIG.DAT");
        CreateRecordFile(file, ConfigRecordSize);
        CloseFile(file);
        // Stops the test if the setup itself failed; otherwise its code could pass for the one the
        // step should give.
        ASSERT_EQ(LastIoResult(), 0);
        s.step(file);
        EXPECT_EQ(LastIoResult(), IoFileNotOpen);
    }
    // Each round created the file and wrote nothing, so the refused write must not have reached
    // it.
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), "");
}

TEST_F(RecordFileTest, OpeningAHandleThatWasNeverAssignedGivesFileNotAssigned)
{
    OpenRecordFile(file, ConfigRecordSize);
    EXPECT_EQ(LastIoResult(), IoFileNotAssigned);
    CreateRecordFile(file, ConfigRecordSize);
    EXPECT_EQ(LastIoResult(), IoFileNotAssigned);
    // The refused create must not leave a file behind either.
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_F(RecordFileTest, EachFailingStepReplacesThePendingCode)
{
    // A file that cannot be created, then written, closed and opened again
    // without a query between: the last failure is the one that counts.
    AssignFile(file, "NODIR\\CONFIG.DAT");
    CreateRecordFile(file, ConfigRecordSize);
    WriteRecords(file, ConfigRecordBytes.data(), 1);
    CloseFile(file);
    AssignFile(file, "CONFIG.DAT");
    OpenRecordFile(file, ConfigRecordSize);
    // The failed create leaves a closed handle, so the write and the close each record
    // IoFileNotOpen. The last open then replaces that, as no CONFIG.DAT exists.
    EXPECT_EQ(LastIoResult(), IoFileNotFound);
    // Taking the code reset it; the earlier failures were not queued behind it.
    EXPECT_EQ(LastIoResult(), 0);
}

TEST_F(RecordFileTest, SuccessfulStepsRunWhileACodeIsPendingAndLeaveIt)
{
    // Closing a handle that was never opened is the failure that sets the pending code for the
    // steps below.
    CloseFile(file);
    AssignFile(file, "CONFIG.DAT");
    CreateRecordFile(file, ConfigRecordSize);
    WriteRecords(file, ConfigRecordBytes.data(), 1);
    CloseFile(file);
    // Still the code from the first close: four successful steps neither cleared nor replaced it,
    // and the file was written all the same.
    EXPECT_EQ(LastIoResult(), IoFileNotOpen);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), ConfigRecordBytes);
}

}  // namespace
