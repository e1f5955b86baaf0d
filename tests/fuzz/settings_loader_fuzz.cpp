// Any content of CONFIG.DAT, 0 to 64 bytes, through the settings loader,
// as a real file in a scratch directory.
//
// The published settings are exactly the bytes read: the whole record from
// a file of 5 bytes or more, with no prompt; from a shorter file one "Disk
// Error" prompt, answered with a key, and the bytes there are; fewer than 3
// bytes end the run, since the port and the model are not known. The file
// is never written, and no file is left open.

#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <string_view>

#include "platform/dos/io_result.h"
#include "settings/settings_loader.h"
#include "settings/station_settings.h"
#include "station/config_record.h"
#include "testing/rig.h"
#include "testing/scratch_directory.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/key_bench.h"

namespace {

constexpr std::size_t LongestFile = 64;
constexpr std::size_t BytesThatDriveTheRun = 3;  // the port and the model
constexpr int Returned = -1;
constexpr int HaltedByTheLoader = 1;  // the receiver was not switched
constexpr std::string_view NotLoaded = "Station settings could not be loaded from CONFIG.DAT";
constexpr std::string_view ShortRecordError = "Error # 100 Disk Error";

int OpenDescriptors()
{
    int count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (readdir(directory) != nullptr)
            ++count;
        closedir(directory);
    }
    return count;
}

// The byte at `offset` of the record as the loader published it.
std::uint8_t PublishedByte(std::size_t offset)
{
    const auto receiverType = static_cast<std::uint16_t>(StationSettings.ReceiverType);
    switch (offset) {
    case 0:
        return StationSettings.ComPort;
    case 1:
        return static_cast<std::uint8_t>(receiverType & 0xFF);
    case 2:
        return static_cast<std::uint8_t>(receiverType >> 8);
    case 3:
        return StationSettings.HasMapUnit;
    default:
        return static_cast<std::uint8_t>(StationSettings.GmtOffset);
    }
}

int RowsStartingWith(const platform::testing::Rig& rig, std::string_view text)
{
    int rows = 0;
    for (int row = 1; row <= platform::ScreenRows; ++row)
        rows += rig.Row(row).rfind(text, 0) == 0 ? 1 : 0;
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > LongestFile)
        return -1;
    static platform::testing::ScratchDirectory directory;
    const std::string contents(reinterpret_cast<const char*>(data), size);
    directory.WriteFile("CONFIG.DAT", contents);

    // A fresh start-up: nothing pending, the buffer as a new process has it.
    LastIoResult();
    ConfigBuffer = ConfigRecord{};
    StationSettings = StationSettingsValues{};
    const int descriptorsBefore = OpenDescriptors();

    int exitCode = 0;
    {
        platform::testing::Rig rig;
        rig.Type(" ");  // the answer to a short record's prompt; a second prompt finds no key
        exitCode = rig.Run([] { LoadStationSettings(); });

        const bool wholeRecord = size >= ConfigRecordSize;
        const int prompts = RowsStartingWith(rig, "Error #");
        if (wholeRecord) {
            FUZZ_CHECK(exitCode == Returned, "a whole record ended the run with code %d", exitCode);
            for (int row = 1; row <= platform::ScreenRows; ++row)
                FUZZ_CHECK(rig.Row(row).empty(), "a whole record drew on row %d: %s", row, rig.Row(row).c_str());
        } else {
            FUZZ_CHECK(prompts == 1 && RowsStartingWith(rig, ShortRecordError) == 1,
                       "a record of %zu bytes gave %d prompts, not one Disk Error", size, prompts);
            const int expectedCode = size < BytesThatDriveTheRun ? HaltedByTheLoader : Returned;
            FUZZ_CHECK(exitCode == expectedCode, "a record of %zu bytes ended with %d, not %d", size, exitCode,
                       expectedCode);
            const bool saysNotLoaded = RowsStartingWith(rig, NotLoaded) == 1;
            FUZZ_CHECK(saysNotLoaded == (exitCode == HaltedByTheLoader),
                       "a record of %zu bytes: the end message is %s", size, saysNotLoaded ? "shown" : "missing");
        }
    }

    // Read bytes are published as they are; bytes not read keep the buffer's zeros.
    for (std::size_t offset = 0; offset < ConfigRecordSize; ++offset) {
        const std::uint8_t expected = offset < size ? data[offset] : 0;
        FUZZ_CHECK(PublishedByte(offset) == expected, "offset %zu published as %02X, the file holds %02X", offset,
                   PublishedByte(offset), expected);
    }
    FUZZ_CHECK(directory.ReadFile("CONFIG.DAT") == contents, "CONFIG.DAT was changed");
    FUZZ_CHECK(OpenDescriptors() == descriptorsBefore, "a file is left open: %d descriptors, %d before",
               OpenDescriptors(), descriptorsBefore);
    const std::int16_t pending = LastIoResult();
    FUZZ_CHECK(pending == 0, "the loader left code %d pending", pending);
    return 0;
}
