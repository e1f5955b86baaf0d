#pragma once

// One boot of the guest that tools/vm/build-guest made, for one case of
// tests/vm/in-guest/cases.sh: QEMU started stopped, the far ends of its
// lines opened and read with stamps, then the guest let run until it powers
// off and its report is in. COM1 (ttyS0) is always a pty QEMU opens, which
// reports CTS on; ttyS2 carries the report and ttyS3 the kernel's console,
// both into files of a scratch directory.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/guest_report.h"
#include "testing/qemu_guest.h"
#include "testing/scratch_directory.h"
#include "testing/stamped_line.h"

namespace vm {

struct GuestCase {
    std::string name{};  // case_NAME in the guest
    // rttyoff.KEY=VALUE on the kernel command line, $param_KEY in the guest.
    std::vector<std::pair<std::string, std::string>> parameters{};
    // QEMU's FTDI adapter on a pty QEMU opens, which reports CTS on.
    bool usbAdapter = false;
    // COM2 (ttyS1) on this pseudo-terminal's slave side, which the test
    // holds: it has no modem lines, so the guest reads CTS off. Empty: COM2
    // is wired to nothing.
    std::string comTwoDevice{};
};

class GuestRun {
public:
    // Boots the guest for `guestCase`; throws std::runtime_error when it
    // cannot, vm::Refused when QEMU's command line is refused.
    explicit GuestRun(const GuestCase& guestCase);
    ~GuestRun();
    GuestRun(const GuestRun&) = delete;
    GuestRun& operator=(const GuestRun&) = delete;

    StampedLine& ComOne() { return *comOne_; }
    // Only with GuestCase::usbAdapter.
    StampedLine& UsbAdapter();
    QemuGuest& Machine() { return *machine_; }

    // Waits for the guest to power off and reads its report; throws
    // std::runtime_error, with QEMU's errors and the kernel's log, when it
    // does not power off in time, sends no whole report, or its case could
    // not do its part (no USB adapter appeared, say).
    GuestReport Finish();
    // What the guest's kernel printed on its console, for failure messages.
    std::string KernelLog() const;

private:
    platform::testing::ScratchDirectory directory_;
    std::unique_ptr<QemuGuest> machine_;
    std::unique_ptr<StampedLine> comOne_;
    std::unique_ptr<StampedLine> usbAdapter_;
};

// Where tools/vm/build-guest left the guest.
std::filesystem::path GuestKernel();
std::filesystem::path GuestInitramfs();

}  // namespace vm
