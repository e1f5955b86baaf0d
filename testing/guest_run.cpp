/*
 * Boots one guest for one case and collects what it reports. The constructor describes the
 * machine, creates it, opens the far ends of its lines and only then lets it run. Finish waits for
 * the end and turns any failure into one exception that carries the evidence. The report and the
 * kernel's log pass through files in directory_, which both sides reach by the same names.
 */
#include "testing/guest_run.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vm {
namespace {

// A boot, the case and the power-off take a few seconds under TCG; a busy
// machine slows the emulation down many times over.
constexpr std::chrono::seconds PowerOffBound{120};

// Indexes into machine.uarts; ConsolePort has to agree with the ttyS3 named in the kernel
// arguments.
constexpr std::size_t ComOnePort = 0;
constexpr std::size_t ComTwoPort = 1;
constexpr std::size_t ReportPort = 2;
constexpr std::size_t ConsolePort = 3;

// A file that cannot be opened gives an empty string, so a failure message can still be put
// together.
std::string Contents(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

std::filesystem::path GuestKernel()
{
    return std::filesystem::path(RTTYOFF_VM_GUEST_DIR) / "vmlinuz";
}

std::filesystem::path GuestInitramfs()
{
    return std::filesystem::path(RTTYOFF_VM_GUEST_DIR) / "guest.cpio";
}

GuestRun::GuestRun(const GuestCase& guestCase)
{
    GuestMachine machine;
    machine.kernel = GuestKernel();
    machine.initramfs = GuestInitramfs();
    // The kernel's console on ttyS3 only: the lines under test carry nothing but the program's bytes.
    machine.kernelArguments = "console=ttyS3 quiet panic=-1 rttyoff.case=" + guestCase.name;
    // A parameter {"baud", "9600"} adds " rttyoff.baud=9600". Values go in unquoted, so a blank in
    // one would split it into two kernel arguments.
    for (const auto& [key, value] : guestCase.parameters)
        machine.kernelArguments += " rttyoff." + key + "=" + value;
    machine.uarts[ComOnePort] = PortWiring::Pty();
    machine.uarts[ComTwoPort] =
        guestCase.comTwoDevice.empty() ? PortWiring::Null() : PortWiring::TestPty(guestCase.comTwoDevice);
    machine.uarts[ReportPort] = PortWiring::File(directory_.Path() / "report");
    machine.uarts[ConsolePort] = PortWiring::File(directory_.Path() / "console");
    if (guestCase.usbAdapter)
        machine.usbAdapter = PortWiring::Pty();
    machine.monitorSocket = directory_.Path() / "monitor";

    machine_ = std::make_unique<QemuGuest>(machine, directory_.Path() / "qemu.log");
    // The far ends are open before the guest's first instruction, so no byte is lost.
    comOne_ = std::make_unique<StampedLine>(machine_->PtyOf(UartChardevId(ComOnePort)));
    if (guestCase.usbAdapter)
        usbAdapter_ = std::make_unique<StampedLine>(machine_->PtyOf(UsbAdapterChardevId));
    machine_->Continue();
}

// Members go in reverse order: the lines first, then the machine, and directory_ last, so the
// files' directory outlasts the machine that writes to them.
GuestRun::~GuestRun() = default;

StampedLine& GuestRun::UsbAdapter()
{
    if (!usbAdapter_)
        throw std::logic_error("this guest has no USB adapter");
    return *usbAdapter_;
}

GuestReport GuestRun::Finish()
{
    // A timeout is not thrown at once: the report is read first, so the message can show how far
    // the guest came.
    const bool ended = machine_->WaitForEnd(PowerOffBound);
    GuestReport report = GuestReport::Read(directory_.Path() / "report");
    // The first problem that holds is the one named, so a guest that ran out of time is not blamed
    // for its unfinished report. The status is compared with its newline, and a missing
    // case.status reads as empty and fails too.
    const char* problem = !ended                                  ? "the guest did not power off in time"
                          : !report.Complete()                      ? "the guest's report is not whole"
                          : report.Section("case.status") != "0\n" ? "the guest's case could not do its part"
                                                                    : nullptr;
    if (problem != nullptr) {
        throw std::runtime_error(std::string(problem) + "\n" + report.Describe() + "\nQEMU said:\n" +
                                 machine_->ErrorLog() + "\nthe guest's kernel said:\n" + KernelLog());
    }
    return report;
}

std::string GuestRun::KernelLog() const
{
    return Contents(directory_.Path() / "console");
}

}  // namespace vm
