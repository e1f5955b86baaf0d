// Host errors as the file services report them, produced with real files.

#include "platform/host/host_errors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <utility>

#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"
#include "platform/dos/io_result.h"
#include "testing/scratch_directory.h"

namespace {

using platform::testing::EnterPrivateMountNamespace;
using platform::testing::RunInChild;
using platform::testing::ScratchDirectory;

// Five bytes, the length of the "12345" that CONFIG.DAT is given, so the file holds exactly one
// whole record.
constexpr std::uint16_t RecordSize = 5;
constexpr char Record[RecordSize] = {2, 0x17, 2, 0, 5};
// With no write bit set for anyone, the refusal comes from the mode itself. Admit looks at these
// bits after the open, so the cases hold even for a user whom the host lets write regardless.
constexpr mode_t ReadOnly = 0444;

// Each step works on a handle of its own and returns the code it left.
std::int16_t OpenRecord(const CountedString& name)
{
    RecordFile file;
    AssignFile(file, name);
    OpenRecordFile(file, RecordSize);
    return LastIoResult();
}

std::int16_t CreateRecord(const CountedString& name)
{
    RecordFile file;
    AssignFile(file, name);
    CreateRecordFile(file, RecordSize);
    return LastIoResult();
}

// The code is read once, after both calls, so it shows a failure of the write only where the
// creation succeeds, as it does on /dev/full.
std::int16_t CreateAndWriteRecord(const CountedString& name)
{
    RecordFile file;
    AssignFile(file, name);
    CreateRecordFile(file, RecordSize);
    WriteRecords(file, Record, 1);
    return LastIoResult();
}

std::int16_t OpenTextToRead(const CountedString& name)
{
    TextFile file;
    AssignText(file, name);
    OpenTextForReading(file);
    return LastIoResult();
}

std::int16_t CreateTextFile(const CountedString& name)
{
    TextFile file;
    AssignText(file, name);
    CreateText(file);
    return LastIoResult();
}

// The code left after the writes, and the one left by the close.
std::pair<std::int16_t, std::int16_t> WriteTextAndClose(const CountedString& name, std::size_t count)
{
    TextFile file;
    AssignText(file, name);
    CreateText(file);
    for (std::size_t i = 0; i < count; ++i)
        WriteTextChar(file, 'C');
    // Read before the close, so that a failure while storing a full buffer is told apart from one
    // that appears only when CloseText stores the rest.
    const std::int16_t afterWrites = LastIoResult();
    CloseText(file);
    return {afterWrites, LastIoResult()};
}

// What stands under the name CONFIG.DAT before a step runs; Nothing leaves the scratch directory
// empty.
enum class Arrangement { Nothing, File, ReadOnlyFile, Directory, Fifo, FullDisk };

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this function, and the
// calling test goes on.
void Arrange(const ScratchDirectory& scratch, Arrangement arrangement)
{
    switch (arrangement) {
    case Arrangement::Nothing:
        break;
    case Arrangement::File:
        scratch.WriteFile("CONFIG.DAT", "12345");
        break;
    case Arrangement::ReadOnlyFile:
        scratch.WriteFile("CONFIG.DAT", "12345", ReadOnly);
        break;
    case Arrangement::Directory:
        scratch.MakeDirectory("CONFIG.DAT");
        break;
    case Arrangement::Fifo:
        // The bare name works only while the scratch directory is the current directory, which the
        // steps' relative names rely on too.
        ASSERT_EQ(mkfifo("CONFIG.DAT", 0644), 0);
        break;
    case Arrangement::FullDisk:
        // /dev/full opens normally and fails each write with ENOSPC. As a character device it is
        // admitted and returned by CreateHostFile without staging, so the error reaches the write
        // step and becomes IoDiskWrite.
        scratch.MakeSymlink("CONFIG.DAT", "/dev/full");
        break;
    }
}

struct ErrorCase {
    const char* what;
    Arrangement arrangement;
    // The operation under test; it gets `name` in DOS spelling, where either slash and any letter
    // case may appear.
    std::int16_t (*step)(const CountedString& name);
    const char* name;
    std::int16_t code;
};

// Two routes lead to IoPathNotFound. For NODIR the name lookup itself refuses, since ENOENT from
// the host would have become IoFileNotFound. For CONFIG.DAT\X.DAT the file cannot be listed as a
// directory, so the path goes to the host, whose ENOTDIR maps to the same code. The lower-case
// rows must find the upper-case entry: without folding, creating config.dat would make a new file
// and succeed.
const ErrorCase ErrorCases[] = {
    {"missing file, opened", Arrangement::Nothing, OpenRecord, "CONFIG.DAT", IoFileNotFound},
    {"missing file, read as text", Arrangement::Nothing, OpenTextToRead, "CONFIG.DAT", IoFileNotFound},
    {"missing directory, opened", Arrangement::Nothing, OpenRecord, "NODIR\\CONFIG.DAT", IoPathNotFound},
    {"missing directory, created", Arrangement::Nothing, CreateRecord, "NODIR\\CONFIG.DAT", IoPathNotFound},
    {"missing directory, text created", Arrangement::Nothing, CreateTextFile, "NODIR/CONFIG.DAT", IoPathNotFound},
    {"a file taken for a directory", Arrangement::File, OpenRecord, "CONFIG.DAT\\X.DAT", IoPathNotFound},
    {"a directory, opened", Arrangement::Directory, OpenRecord, "CONFIG.DAT", IoAccessDenied},
    {"a directory, created", Arrangement::Directory, CreateRecord, "CONFIG.DAT", IoAccessDenied},
    {"a directory, read as text", Arrangement::Directory, OpenTextToRead, "config.dat", IoAccessDenied},
    {"a directory, text created", Arrangement::Directory, CreateTextFile, "CONFIG.DAT", IoAccessDenied},
    {"a FIFO, opened without waiting", Arrangement::Fifo, OpenRecord, "CONFIG.DAT", IoAccessDenied},
    {"a FIFO, read as text without waiting", Arrangement::Fifo, OpenTextToRead, "CONFIG.DAT", IoAccessDenied},
    {"read-only file, opened", Arrangement::ReadOnlyFile, OpenRecord, "CONFIG.DAT", IoAccessDenied},
    {"read-only file, created", Arrangement::ReadOnlyFile, CreateRecord, "config.dat", IoAccessDenied},
    {"read-only file, text created", Arrangement::ReadOnlyFile, CreateTextFile, "CONFIG.DAT", IoAccessDenied},
    {"read-only file, read as text", Arrangement::ReadOnlyFile, OpenTextToRead, "CONFIG.DAT", 0},
    {"full disk, record written", Arrangement::FullDisk, CreateAndWriteRecord, "CONFIG.DAT", IoDiskWrite},
};

class HostErrorTest : public ::testing::Test {
protected:
    // The pending code outlives a single test, so it is read and discarded on both sides;
    // otherwise a leftover failure could be taken for the result of the next step.
    HostErrorTest() { LastIoResult(); }
    ~HostErrorTest() override { LastIoResult(); }
};

TEST_F(HostErrorTest, EachHostFailureGivesItsCode)
{
    for (const ErrorCase& c : ErrorCases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that no entry from the previous arrangement is in the way.
        ScratchDirectory scratch;
        Arrange(scratch, c.arrangement);
        EXPECT_EQ(c.step(c.name), c.code);
    }
}

TEST_F(HostErrorTest, ANameHoldingNulIsRefused)
{
    ScratchDirectory scratch;
    scratch.WriteFile("CONFIG.DAT", "12345");
    // The length is explicit because a plain literal would end at the NUL: ten characters of
    // CONFIG.DAT, the NUL and the X make 12. CONFIG.DAT exists, so a name cut short at the NUL
    // would open it and give 0 instead.
    EXPECT_EQ(OpenRecord(CountedString(std::string_view("CONFIG.DAT\0X", 12))), IoPathNotFound);
}

TEST_F(HostErrorTest, ARefusedCreationLeavesTheReadOnlyFileAlone)
{
    ScratchDirectory scratch;
    scratch.WriteFile("CONFIG.DAT", "12345", ReadOnly);
    // The codes are checked in the table above; here only the contents matter. The refusal must
    // come before anything is staged or truncated.
    CreateRecord("CONFIG.DAT");
    CreateTextFile("CONFIG.DAT");
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), "12345");
}

struct FullDiskTextCase {
    std::size_t characters;
    std::int16_t afterWrites;
    std::int16_t atClose;
};

// Shows at which call buffered text reports a full disk. One character stays in the buffer, so the
// writes give 0 and the close fails. Exactly BufferSize characters are stored by the last write,
// which fails, and the close then has nothing left to report.
TEST_F(HostErrorTest, OnAFullDiskHeldTextFailsWhenItIsStored)
{
    const FullDiskTextCase cases[] = {
        {1, 0, IoDiskWrite},                    // held until the close
        {TextFile::BufferSize, IoDiskWrite, 0},  // stored when the buffer fills
    };
    for (const FullDiskTextCase& c : cases) {
        SCOPED_TRACE(c.characters);
        ScratchDirectory scratch;
        scratch.MakeSymlink("@MONITOR.DAT", "/dev/full");
        const auto [afterWrites, atClose] = WriteTextAndClose("@MONITOR.DAT", c.characters);
        EXPECT_EQ(afterWrites, c.afterWrites);
        EXPECT_EQ(atClose, c.atClose);
    }
}

// Fills every free descriptor below a small limit, so that no file can open.
int OpenWithNoDescriptorFree(std::int16_t (*step)(const CountedString& name))
{
    // Keeps the filling loop short. The soft limit may not exceed the hard one, hence the minimum
    // below.
    constexpr rlim_t SmallLimit = 32;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(limit.rlim_max, SmallLimit);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // The descriptors are kept open on purpose. Both they and the lowered limit belong to the
    // whole process, so this must run in a child.
    while (open("/dev/null", O_RDONLY) != -1) {
    }
    // Stopping for another reason would leave descriptors free and prove nothing.
    if (errno != EMFILE)
        return -1;
    // The spelling must match the entry exactly: opendir needs a descriptor too, so the directory
    // cannot be listed and the name goes to the host unfolded.
    return step("CONFIG.DAT");
}

TEST_F(HostErrorTest, WithNoDescriptorFreeOpeningGivesTooManyOpenFiles)
{
    ScratchDirectory scratch;
    scratch.WriteFile("CONFIG.DAT", "12345");
    for (auto step : {OpenRecord, CreateRecord, OpenTextToRead, CreateTextFile})
        EXPECT_EQ(RunInChild([step] { return OpenWithNoDescriptorFree(step); }), IoTooManyOpenFiles);
}

// Comes back through the same status as a step's code, so it must differ from every code the cases
// expect.
constexpr int NoPrivateMount = 77;
constexpr const char* DriveDirectory = "DRIVE";

// Mounts a small file system holding CONFIG.DAT in DRIVE, read-only.
int OnAReadOnlyDrive(std::int16_t (*step)(const CountedString& name), const char* name)
{
    // The mount point must already exist. The private namespace keeps the mount from showing
    // outside the child.
    if (!EnterPrivateMountNamespace() || mount("rttyoff", DriveDirectory, "tmpfs", 0, nullptr) != 0)
        return NoPrivateMount;
    {
        // Written while the drive still accepts writes. The enclosing block closes the stream
        // before the remount, which the kernel refuses with EBUSY while a file is open for
        // writing.
        std::ofstream config(std::string(DriveDirectory) + "/CONFIG.DAT");
        config << "12345";
    }
    if (mount(nullptr, DriveDirectory, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return NoPrivateMount;
    return step(name);
}

TEST_F(HostErrorTest, AReadOnlyFileSystemIsAWriteProtectedDisk)
{
    ScratchDirectory scratch;
    scratch.MakeDirectory(DriveDirectory);
    // OnAReadOnlyDrive supplies the file, so the arrangement is not consulted here. Reading as
    // text gives 0, showing that the drive refuses only writing.
    const ErrorCase cases[] = {
        {"existing file, opened", Arrangement::Nothing, OpenRecord, "DRIVE\\CONFIG.DAT", IoWriteProtected},
        {"existing file, created", Arrangement::Nothing, CreateRecord, "drive\\config.dat", IoWriteProtected},
        {"new file, created", Arrangement::Nothing, CreateRecord, "DRIVE\\NEW.DAT", IoWriteProtected},
        {"new text file, created", Arrangement::Nothing, CreateTextFile, "DRIVE\\NEW.DAT", IoWriteProtected},
        {"existing file, read as text", Arrangement::Nothing, OpenTextToRead, "DRIVE\\CONFIG.DAT", 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = RunInChild([&c] { return OnAReadOnlyDrive(c.step, c.name); });
        // Mounting needs rights that the host may withhold. The skip leaves the whole test, as the
        // remaining cases need the same mount.
        if (status == NoPrivateMount)
            GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(status, c.code);
    }
}

}  // namespace
