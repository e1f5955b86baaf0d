#pragma once

// The virtual machine the kernel-driver tests boot, and the QEMU command line
// that makes it. QEMU is never given a serial device of this machine: every
// character device is a pseudo-terminal QEMU opens, one the test opened and
// hands over (its slave side, under /dev/pts), a plain file, or nothing.
// RefusalOf() checks a whole command line for that, whoever built it, and
// the one place that starts QEMU (qemu_guest.h) runs it on the command line
// it is about to exec.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vm {

// What one of the guest's serial ports is wired to on this side.
struct PortWiring {
    enum class Kind {
        Pty,      // a pseudo-terminal QEMU opens; it reports CTS, DSR and DCD on
        TestPty,  // the slave side of a pseudo-terminal the test opened (`path`),
                  // which QEMU uses as a tty; it has no modem lines, so CTS is off
        File,     // output into a plain file (`path`)
        Null,     // nothing
    };
    Kind kind = Kind::Null;
    std::filesystem::path path;

    static PortWiring Pty() { return {Kind::Pty, {}}; }
    static PortWiring TestPty(std::filesystem::path slave) { return {Kind::TestPty, std::move(slave)}; }
    static PortWiring File(std::filesystem::path file) { return {Kind::File, std::move(file)}; }
    static PortWiring Null() { return {Kind::Null, {}}; }
};

struct GuestMachine {
    std::filesystem::path kernel;
    std::filesystem::path initramfs;
    std::string kernelArguments;
    // The 16550A UARTs the guest's 8250 driver finds as ttyS0 to ttyS3.
    std::array<PortWiring, 4> uarts{};
    // An FTDI adapter (QEMU's usb-serial) on an xHCI controller: ttyUSB0.
    std::optional<PortWiring> usbAdapter;
    // QMP's socket, for the test to continue the guest and pull the adapter.
    std::filesystem::path monitorSocket;
};

// The chardev and device ids the command line gives; QMP names them.
inline std::string UartChardevId(std::size_t index) { return "uart" + std::to_string(index); }
inline constexpr const char* UsbAdapterChardevId = "adapter-line";
inline constexpr const char* UsbAdapterDeviceId = "adapter";

// QEMU's arguments (without the program's name) for `machine`: no default
// devices, software emulation (TCG), stopped until QMP continues it, a VGA
// text console for the guest, and no reboot: the guest's power-off or a
// panic ends QEMU.
std::vector<std::string> QemuArguments(const GuestMachine& machine);

// Why QEMU may not be started with `arguments`, or nothing when it may.
// Only the options QemuArguments uses are allowed, and each only in its
// safe form: every -chardev a pty, a null, a file that is not a device, or a
// pseudo-terminal's slave under /dev/pts (paths resolved through symbolic
// links first); -serial only to such a chardev; -device only the VGA card,
// the xHCI controller and usb-serial; no word anywhere that names
// /dev/ttyS*, /dev/ttyUSB* or /dev/ttyACM*.
std::optional<std::string> RefusalOf(const std::vector<std::string>& arguments);

}  // namespace vm
