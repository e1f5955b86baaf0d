// The check that keeps this machine's serial devices away from QEMU, and the
// one start of QEMU that applies it. Nothing here opens a device: the links
// to /dev/ttyS0 are only looked at (stat and path resolution), and no QEMU
// runs but a stand-in script.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/qemu_command_line.h"
#include "testing/qemu_guest.h"
#include "testing/scratch_directory.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal of the test's own: its slave is what a TestPty wiring names.
class OwnPty {
public:
    OwnPty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = ptsname(master_);
    }
    ~OwnPty()
    {
        if (master_ >= 0)
            close(master_);
    }
    OwnPty(const OwnPty&) = delete;
    OwnPty& operator=(const OwnPty&) = delete;
    const std::string& Slave() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

class QemuCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty.Slave().empty());
        directory.WriteFile("vmlinuz", "kernel");
        directory.WriteFile("guest.cpio", "initramfs");
        // Links that lead to this machine's serial devices, or to where one would be.
        directory.MakeSymlink("to-ttyS0", "/dev/ttyS0");
        directory.MakeSymlink("to-nothing", "/dev/ttyUSB9-rttyoff-test-none");
    }

    // A machine as the tests boot it, every port wired the safe way.
    GuestMachine SafeMachine() const
    {
        GuestMachine machine;
        machine.kernel = directory.Path() / "vmlinuz";
        machine.initramfs = directory.Path() / "guest.cpio";
        machine.kernelArguments = "console=ttyS3 quiet";
        machine.uarts = {PortWiring::Pty(), PortWiring::TestPty(pty.Slave()),
                         PortWiring::File(directory.Path() / "report"), PortWiring::Null()};
        machine.usbAdapter = PortWiring::Pty();
        machine.monitorSocket = directory.Path() / "monitor";
        return machine;
    }

    std::string InScratch(const std::string& name) const { return (directory.Path() / name).string(); }

    platform::testing::ScratchDirectory directory;
    OwnPty pty;
};

TEST_F(QemuCommandLineTest, TheMachineTheTestsBootIsAllowed)
{
    const auto refusal = RefusalOf(QemuArguments(SafeMachine()));
    EXPECT_FALSE(refusal) << *refusal;
}

// Options put in front of the safe machine's, each of which would let QEMU
// at a device of this machine or at more than the tests need.
struct RefusedOptions {
    const char* what;
    std::vector<std::string> options;  // "SCRATCH/" is the scratch directory
    const char* reason;                // a part of the reason given
};

class RefusedOptionsTest : public QemuCommandLineTest, public ::testing::WithParamInterface<RefusedOptions> {};

TEST_P(RefusedOptionsTest, AreRefusedWithTheirReason)
{
    std::vector<std::string> arguments;
    for (std::string option : GetParam().options) {
        if (option.find("SCRATCH/") != std::string::npos)
            option.replace(option.find("SCRATCH/"), 8, directory.Path().string() + "/");
        arguments.push_back(option);
    }
    const std::vector<std::string> machine = QemuArguments(SafeMachine());
    arguments.insert(arguments.end(), machine.begin(), machine.end());
    const auto refusal = RefusalOf(arguments);
    ASSERT_TRUE(refusal) << GetParam().what << " was allowed";
    EXPECT_NE(refusal->find(GetParam().reason), std::string::npos) << *refusal;
}

INSTANTIATE_TEST_SUITE_P(
    QemuCommandLine, RefusedOptionsTest,
    ::testing::Values(
        RefusedOptions{"a UART as a tty chardev", {"-chardev", "serial,id=c,path=/dev/ttyS0"}, "/dev/ttyS*"},
        RefusedOptions{"a USB adapter as a tty chardev", {"-chardev", "tty,id=c,path=/dev/ttyUSB0"}, "/dev/ttyUSB*"},
        RefusedOptions{"a modem written to as a file", {"-chardev", "file,id=c,path=/dev/ttyACM0"}, "/dev/ttyACM*"},
        RefusedOptions{"a UART as a serial port", {"-serial", "/dev/ttyS1"}, "/dev/ttyS*"},
        RefusedOptions{"a UART named in the kernel's arguments", {"-append", "console=/dev/ttyS0"}, "/dev/ttyS*"},
        RefusedOptions{"a link to a UART as a tty chardev", {"-chardev", "serial,id=c,path=SCRATCH/to-ttyS0"},
                       "no pseudo-terminal under /dev/pts"},
        RefusedOptions{"a link to a UART as a file", {"-chardev", "file,id=c,path=SCRATCH/to-ttyS0"}, "under /dev"},
        RefusedOptions{"a link to nothing as a file", {"-chardev", "file,id=c,path=SCRATCH/to-nothing"},
                       "symbolic link to nothing"},
        RefusedOptions{"a file made in /dev", {"-chardev", "file,id=c,path=/dev/rttyoff-test-none"}, "under /dev"},
        RefusedOptions{"/dev/null as a file", {"-chardev", "file,id=c,path=/dev/null"}, "under /dev"},
        RefusedOptions{"/dev/null as a tty", {"-chardev", "serial,id=c,path=/dev/null"}, "no pseudo-terminal"},
        RefusedOptions{"a plain file as a tty", {"-chardev", "serial,id=c,path=SCRATCH/vmlinuz"}, "no pseudo-terminal"},
        RefusedOptions{"the controlling terminal", {"-chardev", "serial,id=c,path=/dev/tty"}, "no pseudo-terminal"},
        RefusedOptions{"a relative file", {"-chardev", "file,id=c,path=report"}, "not absolute"},
        RefusedOptions{"a socket chardev", {"-chardev", "socket,id=c,path=SCRATCH/s,server=on"}, "backend 'socket'"},
        RefusedOptions{"QEMU's own terminal", {"-chardev", "stdio,id=c"}, "backend 'stdio'"},
        RefusedOptions{"a field the tests never give", {"-chardev", "pty,id=c,mux=on"}, "may not have mux="},
        RefusedOptions{"a comma inside a path", {"-chardev", "file,id=c,path=SCRATCH/a,,b"}, "empty field"},
        RefusedOptions{"a chardev without an id", {"-chardev", "pty"}, "needs an id"},
        RefusedOptions{"a serial port on a chardev never given", {"-serial", "chardev:elsewhere"}, "given before it"},
        RefusedOptions{"a serial port on a host device", {"-serial", "/dev/pts/0"}, "given before it"},
        RefusedOptions{"a USB device of this machine", {"-device", "usb-host,hostbus=1,hostaddr=2"}, "'usb-host'"},
        RefusedOptions{"a PCI device of this machine", {"-device", "vfio-pci,host=00:1f.0"}, "'vfio-pci'"},
        RefusedOptions{"a usb-serial on a chardev never given", {"-device", "usb-serial,chardev=elsewhere"},
                       "given before it"},
        RefusedOptions{"a disk", {"-drive", "file=/dev/sda"}, "not one these tests use"},
        RefusedOptions{"the parallel port", {"-parallel", "/dev/lp0"}, "not one these tests use"},
        RefusedOptions{"KVM, which hangs the guest here", {"-accel", "kvm"}, "must be tcg"},
        RefusedOptions{"a monitor on the network", {"-qmp", "tcp:127.0.0.1:4444,server=on"}, "unix socket"},
        RefusedOptions{"an option without its value", {"-m"}, "-m"}));

TEST_F(QemuCommandLineTest, QemuWithoutNoDefaultsIsRefused)
{
    std::vector<std::string> arguments = QemuArguments(SafeMachine());
    std::erase(arguments, "-nodefaults");
    const auto refusal = RefusalOf(arguments);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("-nodefaults"), std::string::npos) << *refusal;
}

TEST_F(QemuCommandLineTest, AKernelThatIsNoPlainFileIsRefused)
{
    GuestMachine machine = SafeMachine();
    machine.kernel = "/dev/zero";
    EXPECT_TRUE(RefusalOf(QemuArguments(machine)));
}

// The start of QEMU applies the check itself: with a port wired through a
// link to /dev/ttyS0 it throws before anything runs. A stand-in for QEMU
// first on PATH leaves a mark when it runs; the same start with safe ports
// shows that it would.
class QemuStartTest : public QemuCommandLineTest {
protected:
    void SetUp() override
    {
        QemuCommandLineTest::SetUp();
        directory.MakeDirectory("bin");
        directory.WriteFile("bin/qemu-system-x86_64", "#!/bin/sh\ntouch \"" + InScratch("started") + "\"\nexit 1\n",
                            0755);
        const char* path = std::getenv("PATH");
        previousPath_ = path != nullptr ? path : "";
        setenv("PATH", (InScratch("bin") + ":" + previousPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", previousPath_.c_str(), 1); }

    bool Started() const { return fs::exists(InScratch("started")); }

private:
    std::string previousPath_;
};

TEST_F(QemuStartTest, AMachineWiredToAUartThroughALinkIsNeverStarted)
{
    GuestMachine machine = SafeMachine();
    machine.uarts[1] = PortWiring::TestPty(InScratch("to-ttyS0"));
    EXPECT_THROW(QemuGuest(machine, InScratch("qemu.log")), Refused);
    EXPECT_FALSE(Started());
}

TEST_F(QemuStartTest, ASafeMachineIsStarted)
{
    // Started through the mask of this machine's serial devices, which needs
    // a mount namespace; where none can be made nothing starts at all.
    EXPECT_THROW(QemuGuest(SafeMachine(), InScratch("qemu.log")), std::runtime_error);
    if (!Started()) {
        std::ifstream log(InScratch("qemu.log"));
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find("nothing was run") != std::string::npos || text.find("unshare") != std::string::npos)
            GTEST_SKIP() << "no mount namespace here: " << text;
    }
    EXPECT_TRUE(Started());
}

}  // namespace
}  // namespace vm
