// New files take their name only when they are closed: what a killed run,
// a dropped handle or a failing close leaves behind, on real files.

#include "platform/dos_staged_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/dos_host_faults.h"
#include "platform/dos_record_file.h"
#include "platform/dos_text_file.h"
#include "platform/io_result.h"
#include "platform/scratch_directory.h"

namespace {

using platform::HostCall;
using platform::testing::RunInChild;
using platform::testing::ScratchDirectory;

constexpr std::uint16_t RecordSize = 5;
// The length is passed because the fourth byte is zero; built from a plain C string, the record
// would stop after three bytes.
const std::string Record("\x02\x17\x02\x00\x05", RecordSize);
const std::string OldRecord("\x01\x0D\x02\x00\x00", RecordSize);
constexpr uid_t Nobody = 65534;

// How the file system holds a file that has no name yet: unnamed (O_TMPFILE),
// or, where it cannot, under a hidden name of its own.
enum class Staging { Unnamed, Hidden };

void PrintTo(Staging staging, std::ostream* out)
{
    *out << (staging == Staging::Unnamed ? "unnamed" : "hidden name");
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the text PrintTo
// writes, with its space, cannot be used here.
std::string StagingName(const ::testing::TestParamInfo<Staging>& info)
{
    return info.param == Staging::Unnamed ? "Unnamed" : "HiddenName";
}

// For CONFIG.DAT the prefix is ".CONFIG.DAT." with 12 characters, so a match has 18. The last six
// are counted, not checked for being letters or digits.
bool IsHiddenName(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    return entry.size() == prefix.size() + 6 && entry.starts_with(prefix);
}

bool IsStagingName(const std::string& entry)
{
    for (const char* name : {"CONFIG.DAT", "config.dat", "@MONITOR.DAT"}) {
        if (IsHiddenName(entry, name))
            return true;
    }
    return false;
}

// Runs each test once per Staging value. For Hidden, the call that creates an unnamed file is made
// to fail with EOPNOTSUPP, which sends creation to the hidden name even where the host's file
// system has unnamed files. The Unnamed run sets no fault, so it expects a scratch directory whose
// file system does have them.
class StagedFileTest : public ::testing::TestWithParam<Staging> {
protected:
    StagedFileTest()
    {
        // Reading the pending result also clears it, so a code left by an earlier test cannot show
        // up in this one.
        LastIoResult();
        if (GetParam() == Staging::Hidden)
            platform::testing::InjectHostError(HostCall::CreateUnnamed, EOPNOTSUPP);
    }
    ~StagedFileTest() override
    {
        platform::testing::ClearHostErrors();
        LastIoResult();
    }

    // The entries of the scratch directory, with hidden staging names as "(hidden)".
    static std::vector<std::string> Entries(const ScratchDirectory& directory)
    {
        std::vector<std::string> entries;
        for (const std::string& entry : directory.Entries())
            entries.push_back(IsStagingName(entry) ? "(hidden)" : entry);
        return entries;
    }

    // While staged, a hidden name shows only where the file system has no unnamed files.
    std::vector<std::string> WhileStaged(std::vector<std::string> entries) const
    {
        // Expects the listing in name order: the dot of a hidden name sorts before letters, so it
        // comes first.
        if (GetParam() == Staging::Hidden)
            entries.insert(entries.begin(), "(hidden)");
        return entries;
    }

    ScratchDirectory scratch;
};

// One kind of handle, driven the same way.
struct HandleKind {
    const char* what;
    void (*create)(const char* name);
    void (*write)(const std::string& bytes);
    void (*close)();
};

// Declared outside the tests because the lambdas in Kinds become plain function pointers and so
// can capture nothing.
RecordFile recordHandle;
TextFile textHandle;

const HandleKind Kinds[] = {
    {"record file",
     [](const char* name) {
         AssignFile(recordHandle, name);
         CreateRecordFile(recordHandle, RecordSize);
     },
     [](const std::string& bytes) { WriteRecords(recordHandle, bytes.data(), 1); },
     [] { CloseFile(recordHandle); }},
    {"text file",
     [](const char* name) {
         AssignText(textHandle, name);
         CreateText(textHandle);
     },
     [](const std::string& bytes) {
         // Goes by the string's length, so the zero byte in Record is written like the others.
         for (char character : bytes)
             WriteTextChar(textHandle, character);
     },
     [] { CloseText(textHandle); }},
};

TEST_P(StagedFileTest, ACreatedFileTakesItsNameOnlyWhenClosed)
{
    for (const HandleKind& kind : Kinds) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (replacing ? ", replacing a file" : ", new"));
            ScratchDirectory fresh;
            // The old file is in lower case and is created again in upper case: the name matches
            // without regard to case, and the old spelling stays.
            if (replacing)
                fresh.WriteFile("config.dat", OldRecord);
            const std::vector<std::string> before = replacing ? std::vector<std::string>{"config.dat"}
                                                              : std::vector<std::string>{};
            kind.create("CONFIG.DAT");
            kind.write(Record);
            EXPECT_EQ(LastIoResult(), 0);
            EXPECT_EQ(Entries(fresh), WhileStaged(before));
            if (replacing) {
                EXPECT_EQ(fresh.ReadFile("config.dat"), OldRecord);
            }

            kind.close();
            EXPECT_EQ(LastIoResult(), 0);
            const std::string name = replacing ? "config.dat" : "CONFIG.DAT";
            EXPECT_EQ(fresh.Entries(), std::vector<std::string>{name});
            EXPECT_EQ(fresh.ReadFile(name), Record);
        }
    }
}

TEST_P(StagedFileTest, AHandleDestroyedBeforeTheCloseLeavesNothingBehind)
{
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "new");
        ScratchDirectory fresh;
        if (replacing)
            fresh.WriteFile("CONFIG.DAT", OldRecord);
        {
            // Both handles go out of scope still open; the end of this block is the event under
            // test.
            RecordFile record;
            AssignFile(record, "CONFIG.DAT");
            CreateRecordFile(record, RecordSize);
            WriteRecords(record, Record.data(), 1);
            TextFile text;
            AssignText(text, "@MONITOR.DAT");
            CreateText(text);
            WriteTextChar(text, 'C');
        }
        EXPECT_EQ(LastIoResult(), 0);
        if (replacing) {
            EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"CONFIG.DAT"});
            EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
        } else {
            EXPECT_TRUE(fresh.Entries().empty());
        }
    }
}

enum class KillPoint { AfterCreating, AfterWriting, AfterClosing };

struct KillCase {
    const char* what;
    KillPoint point;
    bool replacing;
};

// A child that creates CONFIG.DAT and is killed outright at `point`.
void KilledWhileCreating(KillPoint point)
{
    RunInChild([point] {
        RecordFile file;
        AssignFile(file, "CONFIG.DAT");
        CreateRecordFile(file, RecordSize);
        if (point != KillPoint::AfterCreating)
            WriteRecords(file, Record.data(), 1);
        if (point == KillPoint::AfterClosing)
            CloseFile(file);
        // SIGKILL cannot be caught, so no destructor runs and the handle gets no chance to drop
        // its staged file. The return below only gives the lambda its result type.
        kill(getpid(), SIGKILL);
        return 0;
    });
}

TEST_P(StagedFileTest, ARunKilledOutrightLeavesTheOldFileOrTheWholeNewOne)
{
    const KillCase cases[] = {
        {"new, killed after creating", KillPoint::AfterCreating, false},
        {"new, killed after writing", KillPoint::AfterWriting, false},
        {"new, killed after closing", KillPoint::AfterClosing, false},
        {"replacing, killed after creating", KillPoint::AfterCreating, true},
        {"replacing, killed after writing", KillPoint::AfterWriting, true},
        {"replacing, killed after closing", KillPoint::AfterClosing, true},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory fresh;
        if (c.replacing)
            fresh.WriteFile("CONFIG.DAT", OldRecord);
        KilledWhileCreating(c.point);

        const bool closed = c.point == KillPoint::AfterClosing;
        std::vector<std::string> expected;
        if (closed || c.replacing)
            expected.push_back("CONFIG.DAT");
        // Only a hidden name outlives a killed run; an unnamed file goes with it.
        EXPECT_EQ(Entries(fresh), closed ? expected : WhileStaged(expected));
        if (closed || c.replacing) {
            EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), closed ? Record : OldRecord);
        }

        // What a killed run left is not taken for the file, nor in the way of a new one.
        RecordFile next;
        AssignFile(next, "CONFIG.DAT");
        OpenRecordFile(next, RecordSize);
        EXPECT_EQ(LastIoResult(), closed || c.replacing ? 0 : IoFileNotFound);
        CreateRecordFile(next, RecordSize);
        WriteRecords(next, OldRecord.data(), 1);
        CloseFile(next);
        EXPECT_EQ(LastIoResult(), 0);
        EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
    }
}

// A host call made to fail during the close, and the DOS code that must come of it. `named` tells
// whether the new file gets its name in spite of the error.
struct CloseFaultCase {
    const char* what;
    HostCall call;
    int error;
    std::int16_t code;
    bool named;
};

TEST_P(StagedFileTest, AFailingCloseGivesItsCodeAndANameOnlyToAStoredFile)
{
    // A failed sync does not stop the naming: the close reports the error, and Record is under the
    // name all the same. A failed naming leaves the name as it was: OldRecord for a replacement,
    // no entry for a new file.
    const CloseFaultCase cases[] = {
        {"bytes not stored", HostCall::Sync, EIO, IoDeviceWriteFault, true},
        {"no room for the name", HostCall::Name, ENOSPC, IoDiskWrite, false},
        {"disk turned read-only", HostCall::Name, EROFS, IoWriteProtected, false},
        {"naming denied", HostCall::Name, EACCES, IoAccessDenied, false},
    };
    for (const CloseFaultCase& c : cases) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (replacing ? ", replacing a file" : ", new"));
            ScratchDirectory fresh;
            if (replacing)
                fresh.WriteFile("CONFIG.DAT", OldRecord);
            RecordFile file;
            AssignFile(file, "CONFIG.DAT");
            CreateRecordFile(file, RecordSize);
            WriteRecords(file, Record.data(), 1);
            platform::testing::InjectHostError(c.call, c.error);
            CloseFile(file);
            // Takes back this one fault. ClearHostErrors would also lift the CreateUnnamed fault
            // of the Hidden run, and the remaining cases would no longer be forced to a hidden
            // name.
            platform::testing::InjectHostError(c.call, 0);
            EXPECT_EQ(LastIoResult(), c.code);
            EXPECT_FALSE(IsOpen(file));
            // Nothing hidden is left behind either way.
            const bool present = c.named || replacing;
            EXPECT_EQ(Entries(fresh), present ? std::vector<std::string>{"CONFIG.DAT"} : std::vector<std::string>{});
            if (present) {
                EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), c.named ? Record : OldRecord);
            }
        }
    }
}

TEST_P(StagedFileTest, AWriteThatFailedStillLeavesWhatWasStoredUnderTheName)
{
    // As on a full disk: DOS's file exists, cut short, and so does this one.
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    platform::testing::InjectHostError(HostCall::Write, ENOSPC);
    WriteRecords(recordHandle, Record.data(), 1);
    platform::testing::InjectHostError(HostCall::Write, 0);
    EXPECT_EQ(LastIoResult(), IoDiskWrite);
    CloseFile(recordHandle);
    // The write's error was taken by the check above, and the close does not report it again.
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
    // The injected fault let no byte through, so what was stored is an empty file.
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), "");
}

TEST_P(StagedFileTest, AFileThatTookTheNameMeanwhileIsReplaced)
{
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    // The name was free at creation, so the close cannot go by what was found then; it has to
    // replace whatever has the name now.
    scratch.WriteFile("CONFIG.DAT", OldRecord);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(Entries(scratch), std::vector<std::string>{"CONFIG.DAT"});
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), Record);
}

// Masks off the file type. If stat fails, the zeroed struct gives 0, which no case expects.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

struct ModeCase {
    mode_t umask;
    mode_t existing;  // 0: no file had the name
    mode_t expected;
};

TEST_P(StagedFileTest, ANewFileHasTheUmasksModeAndAReplacementTheOldFilesMode)
{
    // A new file gets 0666 less the umask: 0666 & ~022 is 0644, and 0666 & ~077 is 0600. In the
    // last case the old file's 0666 has to win over umask 077, so a mode passed at creation alone,
    // which the umask cuts, would not do.
    const ModeCase cases[] = {
        {022, 0, 0644},
        {077, 0, 0600},
        {022, 0640, 0640},
        {077, 0666, 0666},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << "umask " << c.umask << ", existing " << c.existing);
        ScratchDirectory fresh;
        if (c.existing != 0)
            fresh.WriteFile("CONFIG.DAT", OldRecord, c.existing);
        const mode_t previous = umask(c.umask);
        AssignFile(recordHandle, "CONFIG.DAT");
        CreateRecordFile(recordHandle, RecordSize);
        WriteRecords(recordHandle, Record.data(), 1);
        CloseFile(recordHandle);
        // The umask belongs to the whole process, so it is put back before the checks and before
        // the next scratch directory is made.
        umask(previous);
        EXPECT_EQ(LastIoResult(), 0);
        EXPECT_EQ(ModeOf(fresh.Path() / "CONFIG.DAT"), c.expected);
    }
}

// The new file's mode would be 0666 & ~0222, which is 0444. With no write bit it counts as
// read-only, and access that writes is refused even for root; the staged file must then go too,
// hidden name included.
TEST_P(StagedFileTest, AUmaskThatLeavesNoWriteBitMakesANewFileReadOnlyAndRefused)
{
    const mode_t previous = umask(0222);
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    umask(previous);
    EXPECT_EQ(LastIoResult(), IoAccessDenied);
    EXPECT_FALSE(IsOpen(recordHandle));
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_P(StagedFileTest, AReplacementKeepsTheOldFilesOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    scratch.WriteFile("CONFIG.DAT", OldRecord);
    ASSERT_EQ(chown((scratch.Path() / "CONFIG.DAT").c_str(), Nobody, Nobody), 0);
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    struct stat status {};
    ASSERT_EQ(stat((scratch.Path() / "CONFIG.DAT").c_str(), &status), 0);
    // Root made the new file, so it would belong to user 0 had it not been given to the old file's
    // owner.
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(status.st_gid, Nobody);
}

TEST_P(StagedFileTest, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    scratch.MakeDirectory("real");
    scratch.WriteFile("real/config.dat", OldRecord);
    // Renaming a staged file onto the link itself would put a regular file in the link's place, so
    // the new file has to take the name of the link's target.
    scratch.MakeSymlink("CONFIG.DAT", "real/config.dat");
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / "CONFIG.DAT"));
    EXPECT_EQ(scratch.ReadFile("real/config.dat"), Record);
    EXPECT_EQ(Entries(scratch), (std::vector<std::string>{"CONFIG.DAT", "real", "real/config.dat"}));
}

TEST_P(StagedFileTest, ADeviceIsWrittenAsItIs)
{
    // The link leads to a character device, which takes the bytes directly: no file is staged, and
    // the link must not give way to a regular file.
    scratch.MakeSymlink("CONFIG.DAT", "/dev/null");
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / "CONFIG.DAT"));
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
}

// As user nobody in a directory that nobody may not write, holding a file
// nobody may: no new file can be made beside it, so it is emptied in place.
int RewriteInAnUnwritableDirectory()
{
    // The group goes first: once the user is no longer root, the process may not change its group.
    // The numbers 10 to 12 tell the parent which step failed.
    if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
        return 10;
    RecordFile file;
    AssignFile(file, "CONFIG.DAT");
    CreateRecordFile(file, RecordSize);
    if (LastIoResult() != 0 || !IsOpen(file))
        return 11;
    // Looks at the file through a second stream before the write: in place, the old bytes are gone
    // as soon as the file is created, not at the close as with a staged one.
    std::ifstream emptied("CONFIG.DAT", std::ios::binary);
    if (emptied.peek() != std::ifstream::traits_type::eof())
        return 12;
    WriteRecords(file, Record.data(), 1);
    CloseFile(file);
    return LastIoResult();
}

TEST_P(StagedFileTest, AFileInADirectoryThatMayNotBeWrittenIsEmptiedInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "switching to user nobody needs root";
    scratch.WriteFile("CONFIG.DAT", OldRecord);
    ASSERT_EQ(chown((scratch.Path() / "CONFIG.DAT").c_str(), Nobody, Nobody), 0);
    // The directory stays root's: others may list and enter it, but not add or rename files.
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms(0755));
    EXPECT_EQ(RunInChild(RewriteInAnUnwritableDirectory), 0);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), Record);
}

INSTANTIATE_TEST_SUITE_P(Staging, StagedFileTest, ::testing::Values(Staging::Unnamed, Staging::Hidden), StagingName);

TEST(StagedFileNamesTest, HiddenNamesAreDistinctDotFilesThatNoDosNameMatches)
{
    // Declared before the handles, so it is destroyed after them, and their staged files are
    // dropped while the directory is still there.
    ScratchDirectory scratch;
    platform::testing::InjectHostError(HostCall::CreateUnnamed, EOPNOTSUPP);
    RecordFile files[3];
    for (RecordFile& file : files) {
        AssignFile(file, "CONFIG.DAT");
        CreateRecordFile(file, RecordSize);
    }
    platform::testing::ClearHostErrors();
    EXPECT_EQ(LastIoResult(), 0);
    const std::vector<std::string> names = scratch.Entries();
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsHiddenName(name, "CONFIG.DAT"));
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);

    RecordFile reader;
    AssignFile(reader, "CONFIG.DAT");
    // None of the three files has been closed, so the name is still free, and their hidden names
    // must not match it.
    OpenRecordFile(reader, RecordSize);
    EXPECT_EQ(LastIoResult(), IoFileNotFound);
}

}  // namespace
