// New files take their name only when they are closed, and only when they
// were written whole: what a killed run, a write that fails, a dropped
// handle or a failing close leaves behind, on real files.

#include "platform/host/posix/staged_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_errors.h"
#include "platform/host/host_files.h"
#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"
#include "platform/dos/io_result.h"
#include "testing/host_faults.h"
#include "testing/scratch_directory.h"

namespace {

using platform::testing::HostCall;
using platform::testing::RunInChild;
using platform::testing::ScratchDirectory;

constexpr std::uint16_t RecordSize = 5;
// The length is passed because the bytes include a zero: built from the literal alone, the string
// would end there and hold 3 bytes instead of 5. The same goes for OldRecord.
const std::string Record("\x02\x17\x02\x00\x05", RecordSize);
const std::string OldRecord("\x01\x0D\x02\x00\x00", RecordSize);
constexpr uid_t Nobody = 65534;

// How the file system holds a file that has no name yet: unnamed (O_TMPFILE),
// or, where it cannot, under a hidden name of its own.
enum class Staging { Unnamed, Hidden };

// GoogleTest finds this by argument-dependent lookup and uses it where it prints the parameter.
void PrintTo(Staging staging, std::ostream* out)
{
    *out << (staging == Staging::Unnamed ? "unnamed" : "hidden name");
}

// The suffix becomes part of the test's name, where GoogleTest allows no spaces; so this cannot
// share the wording of PrintTo.
std::string StagingName(const ::testing::TestParamInfo<Staging>& info)
{
    return info.param == Staging::Unnamed ? "Unnamed" : "HiddenName";
}

// Compares the length and the prefix only, since the last six characters are random. For
// CONFIG.DAT the prefix ".CONFIG.DAT." has 12 characters, so a match has 18.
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

class StagedFileTest : public ::testing::TestWithParam<Staging> {
protected:
    StagedFileTest()
    {
        // Called for its effect alone: reading the code also resets it, so that one left by an
        // earlier test is not taken for a result of this one.
        LastIoResult();
        // EOPNOTSUPP is one of the errors that NoUnnamedFiles accepts, so StageHostFile goes on to
        // OpenHidden, as it would on a file system without O_TMPFILE.
        if (GetParam() == Staging::Hidden)
            platform::testing::InjectHostError(HostCall::CreateUnnamed, EOPNOTSUPP);
    }
    ~StagedFileTest() override
    {
        // Done in the destructor so that it also happens when an ASSERT ends the test early; an
        // injected error would otherwise reach the next test.
        platform::testing::ClearHostErrors();
        LastIoResult();
    }

    // The entries of the scratch directory, with hidden staging names as "(hidden)".
    static std::vector<std::string> Entries(const ScratchDirectory& directory)
    {
        // The random letters differ from run to run, so a hidden name is replaced by a fixed word
        // that an expected list can hold.
        std::vector<std::string> entries;
        for (const std::string& entry : directory.Entries())
            entries.push_back(IsStagingName(entry) ? "(hidden)" : entry);
        return entries;
    }

    // While staged, a hidden name shows only where the file system has no unnamed files.
    std::vector<std::string> WhileStaged(std::vector<std::string> entries) const
    {
        // The hidden entry goes first because the lists are compared in byte order, where the
        // leading dot sorts before '@' and the letters.
        if (GetParam() == Staging::Hidden)
            entries.insert(entries.begin(), "(hidden)");
        return entries;
    }

    // Files are created and opened by bare name and land in the scratch directory. Tests that run
    // several cases make a `fresh` one for each, so that no case sees the files of the one before.
    ScratchDirectory scratch;
};

// One kind of handle, driven the same way.
struct HandleKind {
    const char* what;
    // Plain function pointers, so the lambdas in Kinds can capture nothing and work on the two
    // handles below. That allows one open file of each kind at a time.
    void (*create)(const char* name);
    void (*write)(const std::string& bytes);
    void (*close)();
};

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
            // In lower case on purpose: the file is created as CONFIG.DAT below, which must find
            // this one and replace it rather than appear beside it.
            if (replacing)
                fresh.WriteFile("config.dat", OldRecord);
            const std::vector<std::string> before = replacing ? std::vector<std::string>{"config.dat"}
                                                              : std::vector<std::string>{};
            kind.create("CONFIG.DAT");
            kind.write(Record);
            EXPECT_EQ(LastIoResult(), 0);
            // While the file is open the directory shows what it held before, plus the hidden name
            // where there is one. A list with CONFIG.DAT in it for a new file would mean that the
            // name was given too early.
            EXPECT_EQ(Entries(fresh), WhileStaged(before));
            if (replacing) {
                EXPECT_EQ(fresh.ReadFile("config.dat"), OldRecord);
            }

            kind.close();
            EXPECT_EQ(LastIoResult(), 0);
            // A replacement keeps the spelling on the disk: CONFIG.DAT written over config.dat
            // leaves one file, config.dat.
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
            // The inner block ends the life of both handles with no close, so that their
            // destructors have run before the directory is looked at.
            RecordFile record;
            AssignFile(record, "CONFIG.DAT");
            CreateRecordFile(record, RecordSize);
            WriteRecords(record, Record.data(), 1);
            TextFile text;
            AssignText(text, "@MONITOR.DAT");
            CreateText(text);
            WriteTextChar(text, 'C');
        }
        // Dropping an open file in a destructor must not leave an error code for the next caller
        // to find.
        EXPECT_EQ(LastIoResult(), 0);
        if (replacing) {
            // @MONITOR.DAT never had an old file, so it must be absent here too.
            EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"CONFIG.DAT"});
            EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
        } else {
            EXPECT_TRUE(fresh.Entries().empty());
        }
    }
}

// In the order of the steps: each point includes the steps before it, so AfterClosing has also
// created and written.
enum class KillPoint { AfterCreating, AfterWriting, AfterClosing };

struct KillCase {
    const char* what;
    KillPoint point;
    bool replacing;
};

// A child that creates CONFIG.DAT and is killed outright at `point`.
void KilledWhileCreating(KillPoint point)
{
    // Runs in a child because the kill ends the whole process.
    RunInChild([point] {
        RecordFile file;
        AssignFile(file, "CONFIG.DAT");
        CreateRecordFile(file, RecordSize);
        if (point != KillPoint::AfterCreating)
            WriteRecords(file, Record.data(), 1);
        if (point == KillPoint::AfterClosing)
            CloseFile(file);
        // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up, unlike in
        // the test above. The return after it only gives the lambda its int result.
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
        // For a replacement killed after writing, this holds CONFIG.DAT with its old bytes; with
        // hidden staging "(hidden)" comes before it. For a new file killed at the same point it is
        // empty, and only the hidden name may show.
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
        // A file killed before its close must not be found, even when its hidden name still lies
        // in the directory.
        EXPECT_EQ(LastIoResult(), closed || c.replacing ? 0 : IoFileNotFound);
        CreateRecordFile(next, RecordSize);
        // OldRecord serves as the new content here: after a run killed once it had closed, the
        // file holds Record, so finding OldRecord shows that this second file took the name.
        WriteRecords(next, OldRecord.data(), 1);
        CloseFile(next);
        EXPECT_EQ(LastIoResult(), 0);
        EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
    }
}

struct CloseFaultCase {
    const char* what;
    HostCall call;
    int error;
    std::int16_t code;
    // Whether the file takes its name in spite of the case; if not, a replaced file must keep its
    // old bytes.
    bool named;
};

TEST_P(StagedFileTest, AFailingCloseGivesItsCodeAndANameOnlyToAStoredFile)
{
    // The last row injects error 0, which is no fault, and shows that the same steps succeed
    // undisturbed. None of the naming errors is EEXIST, which would make the staging code try
    // further names instead of giving up.
    const CloseFaultCase cases[] = {
        {"bytes not stored", HostCall::Sync, EIO, IoDeviceWriteFault, false},
        {"no room for the name", HostCall::Name, ENOSPC, IoDiskWrite, false},
        {"disk turned read-only", HostCall::Name, EROFS, IoWriteProtected, false},
        {"naming denied", HostCall::Name, EACCES, IoAccessDenied, false},
        {"stored and named", HostCall::Write, 0, 0, true},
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
            // Injected after the write, so that the close alone meets it, and taken away right
            // after, so that neither the checks nor the next case do.
            platform::testing::InjectHostError(c.call, c.error);
            CloseFile(file);
            platform::testing::InjectHostError(c.call, 0);
            EXPECT_EQ(LastIoResult(), c.code);
            // The handle counts as closed even when the commit failed, because the descriptor is
            // gone either way.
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

// How a write comes to fail: no room, injected at the write, or a real
// file-size limit that a child sets for itself, at the first byte or inside
// the record.
enum class WriteFault { None, NoRoom, SizeLimitAtTheStart, SizeLimitInsideTheRecord };

struct WriteFaultCase {
    const char* what;
    WriteFault fault;
};

// WriteFault::None is left out, as these rows are for files that must not take their name; the
// in-place test uses it for its successful cases.
const WriteFaultCase WriteFaults[] = {
    {"no room", WriteFault::NoRoom},
    {"file-size limit 0", WriteFault::SizeLimitAtTheStart},
    {"file-size limit of 3 bytes", WriteFault::SizeLimitInsideTheRecord},
};

// The codes left after the writes and after the close.
struct StepCodes {
    // Both start at -1, which no case expects, so that a run which could not even make its pipe is
    // not taken for a success.
    std::int16_t afterWrites = -1;
    std::int16_t atClose = -1;
    friend bool operator==(const StepCodes&, const StepCodes&) = default;
};

// Lets GoogleTest show both codes when a comparison fails, instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StepCodes& codes)
{
    return out << "{" << codes.afterWrites << ", " << codes.atClose << "}";
}

// Ignoring the signal and lowering the limit change the whole process and are not undone here, so
// this is called in a child only.
void SetFault(WriteFault fault)
{
    if (fault == WriteFault::None)
        return;
    if (fault == WriteFault::NoRoom) {
        platform::testing::InjectHostError(HostCall::Write, ENOSPC);
        return;
    }
    // Past the limit the host fails the write with EFBIG instead of sending SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Read first so that the hard limit stays as it is; only the soft one is lowered.
    getrlimit(RLIMIT_FSIZE, &limit);
    // With 3, the first three bytes of a five-byte record are stored and the rest is refused: a
    // short write, where 0 makes it fail from the first byte.
    limit.rlim_cur = fault == WriteFault::SizeLimitAtTheStart ? 0 : 3;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child, as `asUser` makes it (0 when it could): creates CONFIG.DAT
// with `kind`, sets the fault, writes the record and closes. `between` looks
// at the file before the close; a child whose look fails ends with 1.
StepCodes WriteUnderFault(const HandleKind& kind, WriteFault fault, const std::function<bool()>& between = nullptr,
                          int (*asUser)() = nullptr)
{
    // The exit status has room for one small number, so the two codes come back through a pipe and
    // the status tells which step stopped the child.
    int reply[2];
    if (pipe(reply) != 0)
        return {};
    const int status = RunInChild([&] {
        close(reply[0]);
        // The user is switched before the file is created, because the rights to the directory are
        // checked at the creation.
        if (asUser != nullptr && asUser() != 0)
            return 2;
        kind.create("CONFIG.DAT");
        if (LastIoResult() != 0)
            return 3;
        // Set only after the creation, so that the fault strikes the bytes and not the making of
        // the file.
        SetFault(fault);
        kind.write(Record);
        StepCodes codes;
        codes.afterWrites = LastIoResult();
        if (between != nullptr && !between())
            return 1;
        kind.close();
        codes.atClose = LastIoResult();
        // The file-size limit applies to files and not to pipes, so the reply gets through even
        // with a limit of 0.
        return write(reply[1], &codes, sizeof codes) == sizeof codes ? 0 : 4;
    });
    // The parent gives up its own writing end before it reads; while that is open, reading a pipe
    // that got no reply would wait for ever.
    close(reply[1]);
    StepCodes codes;
    // When the child stopped early, its status fills both codes and shows in the failed
    // comparison: {3, 3} means that the creation failed, {2, 2} that the user could not be
    // switched.
    if (status != 0 || read(reply[0], &codes, sizeof codes) != sizeof codes)
        codes = StepCodes{static_cast<std::int16_t>(status), static_cast<std::int16_t>(status)};
    close(reply[0]);
    return codes;
}

TEST_P(StagedFileTest, AFileNotWrittenWholeNeverTakesTheName)
{
    for (const HandleKind& kind : Kinds) {
        // A record is written at once; text is held until the close.
        const bool record = std::string(kind.what) == "record file";
        // A record file reports the failed write at once and its close then gives 0, since
        // CommitStagedFile does not report it a second time. A text file meets the fault only at
        // the close and reports it there.
        const StepCodes expected = record ? StepCodes{IoDiskWrite, 0} : StepCodes{0, IoDiskWrite};
        for (const WriteFaultCase& fault : WriteFaults) {
            for (const bool replacing : {false, true}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + fault.what + (replacing ? ", replacing a file" : ", new"));
                ScratchDirectory fresh;
                if (replacing)
                    fresh.WriteFile("CONFIG.DAT", OldRecord);
                // The fault lives and dies with the child, so the parent can write the same file
                // without it below.
                EXPECT_EQ(WriteUnderFault(kind, fault.fault), expected);
                if (replacing) {
                    EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"CONFIG.DAT"});
                    EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
                } else {
                    EXPECT_TRUE(fresh.Entries().empty());
                }

                // With room again, nothing is in the way of the whole file.
                kind.create("CONFIG.DAT");
                kind.write(Record);
                kind.close();
                EXPECT_EQ(LastIoResult(), 0);
                EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"CONFIG.DAT"});
                EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), Record);
            }
        }
    }
}

TEST_P(StagedFileTest, AFileThatTookTheNameMeanwhileIsReplaced)
{
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    // The name is taken after the staging began, when the file was still down as new. An unnamed
    // file is first linked straight to the name, gets EEXIST, and is then linked to a hidden name
    // and renamed over this one.
    scratch.WriteFile("CONFIG.DAT", OldRecord);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_EQ(Entries(scratch), std::vector<std::string>{"CONFIG.DAT"});
    EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), Record);
}

mode_t ModeOf(const std::filesystem::path& path)
{
    // Cleared first, so that a failed stat gives mode 0, which no case expects. The mask below
    // drops the file type.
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
    // A new file is made with 0666 less the umask: 022 leaves 0644 and 077 leaves 0600. In the
    // last row the umask would cut 0666 to 0600 as well, so only the fchmod in StageHostFile can
    // bring the old mode back.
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
        // The umask belongs to the whole process. It is put back before the checks, and no ASSERT
        // stands in between that could skip this.
        const mode_t previous = umask(c.umask);
        AssignFile(recordHandle, "CONFIG.DAT");
        CreateRecordFile(recordHandle, RecordSize);
        WriteRecords(recordHandle, Record.data(), 1);
        CloseFile(recordHandle);
        umask(previous);
        EXPECT_EQ(LastIoResult(), 0);
        EXPECT_EQ(ModeOf(fresh.Path() / "CONFIG.DAT"), c.expected);
    }
}

TEST_P(StagedFileTest, AUmaskThatLeavesNoWriteBitMakesANewFileReadOnlyAndRefused)
{
    // 0666 less 0222 is 0444, with no write bit left. StageHostFile looks at the mode bits rather
    // than trying a write, so the refusal comes for root too, who could write to such a file.
    const mode_t previous = umask(0222);
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    umask(previous);
    EXPECT_EQ(LastIoResult(), IoAccessDenied);
    EXPECT_FALSE(IsOpen(recordHandle));
    // A refused file must also lose the hidden name it may already have had.
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_P(StagedFileTest, AReplacementKeepsTheOldFilesOwner)
{
    // Only a privileged process may give files away, both in the setup here and in the fchown that
    // is under test.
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
    // The new file starts out owned by root, who creates it, so Nobody can only come from the
    // owner taken over from the old file.
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(status.st_gid, Nobody);
}

TEST_P(StagedFileTest, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    scratch.MakeDirectory("real");
    scratch.WriteFile("real/config.dat", OldRecord);
    scratch.MakeSymlink("CONFIG.DAT", "real/config.dat");
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    // A rename onto the link's own name would put a regular file in its place and leave
    // real/config.dat with its old bytes; both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / "CONFIG.DAT"));
    EXPECT_EQ(scratch.ReadFile("real/config.dat"), Record);
    // The extra parentheses keep the macro from splitting the list at its commas. A hidden name
    // left in the folder would be listed with the folder before it, and so would fail the
    // comparison unshortened.
    EXPECT_EQ(Entries(scratch), (std::vector<std::string>{"CONFIG.DAT", "real", "real/config.dat"}));
}

TEST_P(StagedFileTest, ADeviceIsWrittenAsItIs)
{
    // A staged file would take the place of what it replaces, which must not happen to a device.
    // The bytes cannot be read back from /dev/null, so the code, the link and the absence of a
    // staging name are what is checked.
    scratch.MakeSymlink("CONFIG.DAT", "/dev/null");
    AssignFile(recordHandle, "CONFIG.DAT");
    CreateRecordFile(recordHandle, RecordSize);
    WriteRecords(recordHandle, Record.data(), 1);
    CloseFile(recordHandle);
    EXPECT_EQ(LastIoResult(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / "CONFIG.DAT"));
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
}

int BecomeNobody()
{
    // The group goes first: once the user is no longer root, the process may not change its group.
    // There is no way back to root either, so this is for a child only.
    return setgid(Nobody) == 0 && setuid(Nobody) == 0 ? 0 : 1;
}

std::string Contents(const char* name)
{
    // Reads through a stream of its own, apart from the handle that is writing, and so sees what
    // is on the disk and not the bytes still held. A file that cannot be opened gives an empty
    // string.
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct InPlaceCase {
    const char* what;
    WriteFault fault;
    std::string before;  // what the file holds before
    std::string after;   // and after the close
    StepCodes record;    // the codes of a record file
    StepCodes text;      // and of a text file
};

// As user nobody in a directory that nobody may not write, holding a file
// nobody may: no new file can be made beside it, so it is rewritten where it
// lies, at the close; until then, and when the new bytes cannot all be
// stored, it keeps what it had.
TEST_P(StagedFileTest, AFileInADirectoryThatMayNotBeWrittenIsRewrittenInPlaceAtTheClose)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "switching to user nobody needs root";
    // Ten bytes and two, against the five of a record: the one needs its tail cut off after the
    // rewrite, the other has to grow.
    const std::string longer = OldRecord + OldRecord;
    const std::string shorter = "AB";
    // Held until the close, the bytes of a record, too, meet a fault only there.
    const StepCodes stored{0, 0};
    const StepCodes failedAtTheClose{0, IoDiskWrite};
    // With a limit of 3 and the old file "AB", three bytes are written before the failure;
    // RewriteInPlace puts the two old ones back and cuts the file from 3 to 2. With the ten-byte
    // file it puts three bytes back and has nothing to cut, as the length never changed.
    const InPlaceCase cases[] = {
        {"room for it", WriteFault::None, OldRecord, Record, stored, stored},
        {"a longer old file", WriteFault::None, longer, Record, stored, stored},
        {"a shorter old file", WriteFault::None, shorter, Record, stored, stored},
        {"no room", WriteFault::NoRoom, OldRecord, OldRecord, failedAtTheClose, failedAtTheClose},
        {"file-size limit 0", WriteFault::SizeLimitAtTheStart, OldRecord, OldRecord, failedAtTheClose,
         failedAtTheClose},
        {"limit inside the record", WriteFault::SizeLimitInsideTheRecord, OldRecord, OldRecord, failedAtTheClose,
         failedAtTheClose},
        {"limit inside the record, old file shorter", WriteFault::SizeLimitInsideTheRecord, shorter, shorter,
         failedAtTheClose, failedAtTheClose},
        {"limit inside the record, old file longer", WriteFault::SizeLimitInsideTheRecord, longer, longer,
         failedAtTheClose, failedAtTheClose},
    };
    // Nobody may enter and read the directory, but only its owner, root, may make files in it.
    // This is what forces the rewriting in place.
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms(0755));
    for (const HandleKind& kind : Kinds) {
        const bool record = std::string(kind.what) == "record file";
        for (const InPlaceCase& c : cases) {
            SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
            scratch.WriteFile("CONFIG.DAT", c.before);
            // The file belongs to Nobody although the directory does not, so the child can open it
            // for writing.
            ASSERT_EQ(chown((scratch.Path() / "CONFIG.DAT").c_str(), Nobody, Nobody), 0);
            // Called in the child between the writes and the close, when the old bytes must still
            // be there in full.
            const auto untouched = [&c] { return Contents("CONFIG.DAT") == c.before; };
            EXPECT_EQ(WriteUnderFault(kind, c.fault, untouched, BecomeNobody), record ? c.record : c.text);
            EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"CONFIG.DAT"});
            EXPECT_EQ(scratch.ReadFile("CONFIG.DAT"), c.after);
        }
    }
}

// --- Files that take their names together -----------------------------------

struct TogetherCase {
    const char* what;
    bool oldFiles;          // both names have a file before
    bool secondCannotTake;  // a folder takes the second name after the staging
    bool secondNotNamed;    // giving the second its name fails, once the first has its own
    bool shortWrite;        // the disk is full as the bytes go
};

// Two files written and closed as one: both names get the new files, or
// each keeps what it had, also when the second name cannot be given after
// the first was; no staging name is left behind.
TEST_P(StagedFileTest, FilesClosedTogetherTakeTheirNamesAllOrNone)
{
    // A std::string and not a literal, so that both pairs in the loop below have the same type, as
    // a braced list needs.
    const std::string monitor = "C";
    const TogetherCase cases[] = {
        {"two new files", false, false, false, false},
        {"two replacements", true, false, false, false},
        {"the second name taken, first file new", false, true, false, false},
        {"the second name taken, first file replaced", true, true, false, false},
        {"the second not named, first file new", false, false, true, false},
        {"the second not named, first file replaced", true, false, true, false},
        {"no room for the bytes", true, false, false, true},
    };
    for (const TogetherCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory fresh;
        if (c.oldFiles) {
            fresh.WriteFile("CONFIG.DAT", OldRecord);
            fresh.WriteFile("@MONITOR.DAT", "M");
        }
        if (c.shortWrite)
            platform::testing::InjectHostError(HostCall::Write, ENOSPC);
        std::vector<int> descriptors;
        for (const auto& [name, bytes] : {std::pair{"CONFIG.DAT", Record}, std::pair{"@MONITOR.DAT", monitor}}) {
            const platform::HostOpening opening = platform::CreateHostFile(name, platform::HostAccess::Write);
            ASSERT_EQ(opening.code, 0) << name;
            // The result is not looked at: in the case with no room, it is the closing of the set
            // that must refuse both files.
            platform::WriteHostFile(opening.descriptor, bytes.data(), bytes.size());
            descriptors.push_back(opening.descriptor);
        }
        platform::testing::ClearHostErrors();
        // The two cases fail at different steps. Over an old file, Prepare tries to keep that file
        // aside and cannot hard-link a folder, so no name has been given yet. With a new file, the
        // preparation succeeds and the rename onto the folder fails, so the first name has to be
        // taken back.
        if (c.secondCannotTake) {
            if (c.oldFiles)
                std::filesystem::remove(fresh.Path() / "@MONITOR.DAT");
            fresh.MakeDirectory("@MONITOR.DAT");
            fresh.WriteFile("@MONITOR.DAT/in the way", "");
        }

        // Bound to one name, so that CONFIG.DAT gets its name first and TakeNameBack has to undo
        // it: by renaming the old file back, or by removing the new one where there was none.
        if (c.secondNotNamed)
            platform::testing::InjectNamingError("@MONITOR.DAT", EIO);
        // The descriptors are closed whatever the outcome, so there is nothing to release on
        // failure.
        const int error = platform::CloseHostFilesTogether(descriptors);
        platform::testing::ClearHostErrors();
        const bool together = !c.secondCannotTake && !c.secondNotNamed && !c.shortWrite;
        // Which error comes back differs with the step that failed, so only success or failure is
        // compared and the number is printed.
        EXPECT_EQ(error == 0, together) << error;
        // Listed with what lies in folders.
        std::vector<std::string> expected;
        // Built in byte order, '@' before 'C'. With old files and a folder in the way, it is
        // @MONITOR.DAT, the file in it and CONFIG.DAT. An old file still kept aside would show up
        // as one "(hidden)" too many.
        if (together || c.oldFiles || c.secondCannotTake)
            expected.push_back("@MONITOR.DAT");
        if (c.secondCannotTake)
            expected.push_back("@MONITOR.DAT/in the way");
        if (together || c.oldFiles)
            expected.push_back("CONFIG.DAT");
        EXPECT_EQ(Entries(fresh), expected);
        if (together) {
            EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), Record);
            EXPECT_EQ(fresh.ReadFile("@MONITOR.DAT"), monitor);
        } else if (c.oldFiles) {
            EXPECT_EQ(fresh.ReadFile("CONFIG.DAT"), OldRecord);
            // With a folder in the way, the old file was removed by the test itself and the name
            // cannot be read as a file.
            if (!c.secondCannotTake) {
                EXPECT_EQ(fresh.ReadFile("@MONITOR.DAT"), "M");
            }
        }
    }
}

// Each TEST_P above runs once for each value, under a name that ends in /Unnamed or /HiddenName.
INSTANTIATE_TEST_SUITE_P(Staging, StagedFileTest, ::testing::Values(Staging::Unnamed, Staging::Hidden), StagingName);

TEST(StagedFileNamesTest, HiddenNamesAreDistinctDotFilesThatNoDosNameMatches)
{
    ScratchDirectory scratch;
    platform::testing::InjectHostError(HostCall::CreateUnnamed, EOPNOTSUPP);
    // All three stay open together, staged for the same name. Declared after the directory, they
    // are destroyed before it and drop their hidden files while it still exists.
    RecordFile files[3];
    for (RecordFile& file : files) {
        AssignFile(file, "CONFIG.DAT");
        CreateRecordFile(file, RecordSize);
    }
    platform::testing::ClearHostErrors();
    EXPECT_EQ(LastIoResult(), 0);
    const std::vector<std::string> names = scratch.Entries();
    // An ASSERT, because the checks below index the list up to its third entry.
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsHiddenName(name, "CONFIG.DAT"));
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);

    // Looks for CONFIG.DAT while three files staged for that name lie in the directory; none of
    // them may be found in its stead.
    RecordFile reader;
    AssignFile(reader, "CONFIG.DAT");
    OpenRecordFile(reader, RecordSize);
    EXPECT_EQ(LastIoResult(), IoFileNotFound);
}

}  // namespace
