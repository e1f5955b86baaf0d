// tools/run as a developer meets it in a fresh clone: the first build says
// it is building, as it is silent otherwise; CMAKE_BUILD_PARALLEL_LEVEL sets
// how many compilers build at once; then the program runs with the
// arguments given. CMake stands in as a recorder of its own arguments, so
// no real build is made.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Stands in for cmake: notes its arguments; --build makes the build
// folder, with an rttyoff that says how it was run.
constexpr const char* RecordingCmake = R"(#!/bin/sh
echo "$*" >>"$CMAKE_ARGUMENTS"
if [ "$1" = --build ]; then
    mkdir -p build
    : >build/build.ninja
    printf '#!/bin/sh\necho "rttyoff ran with: $*"\n' >build/rttyoff
    chmod +x build/rttyoff
fi
)";

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms(0755));
}

class ToolsRunTest : public ::testing::Test {
protected:
    ToolsRunTest()
    {
        fs::create_directories(clone / "tools");
        fs::copy_file(fs::path(RTTYOFF_SOURCE_DIR) / "tools" / "run", clone / "tools" / "run");
        // The packages are there; what is missing is another script's concern.
        WriteScript(clone / "tools" / "ensure-packages", "#!/bin/sh\nexit 0\n");
        fs::create_directories(bin);
        WriteScript(bin / "cmake", RecordingCmake);
    }

    // tools/run with `arguments`, from the scratch directory, in an
    // environment of its own plus `extra`; its exit status.
    int Run(const std::string& arguments, const std::string& extra = "")
    {
        const std::string command = "cd '" + scratch.Path().string() + "' && env -i PATH='" + bin.string() +
                                    ":/usr/bin:/bin' CMAKE_ARGUMENTS='" + (scratch.Path() / "arguments").string() +
                                    "' " + extra + " sh '" + (clone / "tools" / "run").string() + "' " +
                                    arguments + " >output 2>error </dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Output() const { return Read(scratch.Path() / "output"); }
    std::string Error() const { return Read(scratch.Path() / "error"); }
    std::string Arguments() const { return Read(scratch.Path() / "arguments"); }

    platform::testing::ScratchDirectory scratch;
    fs::path clone = scratch.Path() / "clone";
    fs::path bin = scratch.Path() / "bin";
};

TEST_F(ToolsRunTest, TheFirstBuildSaysSoAndTheParallelLevelIsPassedOn)
{
    ASSERT_EQ(Run("--version", "CMAKE_BUILD_PARALLEL_LEVEL=3"), 0) << Error();
    EXPECT_EQ(Error(), "tools/run: building rttyoff and the pretend receiver in " + clone.string() +
                           "/build (the first build takes a while)...\n");
    EXPECT_EQ(Output(), "rttyoff ran with: --version\n");
    EXPECT_EQ(Arguments(), "--preset default\n--build --preset default --parallel 3 --target rttyoff rttyoff-receiver\n");

    // Built once, it says nothing of the build; without the variable the
    // build tool chooses.
    fs::remove(scratch.Path() / "arguments");
    ASSERT_EQ(Run("--show -C station"), 0) << Error();
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Output(), "rttyoff ran with: --show -C station\n");
    EXPECT_EQ(Arguments(), "--preset default\n--build --preset default --target rttyoff rttyoff-receiver\n");
}

}  // namespace
