#pragma once

// The emulated PC the serial driver runs on: the processor's interrupt flag
// and vector table, the I/O bus with two 8250 UARTs (COM1 at 3F8h on IRQ 4,
// COM2 at 2F8h on IRQ 3) and the master 8259, the BIOS data area and the
// BIOS serial service. Every bus access costs about 1 us of machine time;
// interrupts are delivered between accesses, as hardware delivers them
// between instructions. A program polling the line status of a transmitter
// that is shifting out a character idles until the next device event, so a
// wait for THRE sleeps on the host instead of spinning. A line read in
// batches does not wake an idle machine for each byte: once awake, the
// machine hands the bytes that came meanwhile to the UART at their own
// times, each with the interrupt it raises, as if it had been awake.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/pic_8259.h"
#include "platform/pc/port_definitions.h"
#include "platform/pc/serial_line.h"
#include "platform/pc/uart_8250.h"
#include "platform/runtime/clock.h"

namespace platform::pc {

inline constexpr Microseconds BusCycle = 1;  // one ISA I/O access

struct BiosComInitCall {
    std::uint16_t portNumber = 0;
    std::uint16_t parameters = 0;
};

struct BusAccess {
    Microseconds time = 0;
    std::uint16_t port = 0;
    std::uint8_t value = 0;
    bool write = false;
    bool byBios = false;  // made by the BIOS serial service on the program's behalf
};

// What a test bench attaches to the bus (testing/test_probe.h): it is told
// of each access, may hold the program up just before one, and may force
// what a read returns, as a clip on the data lines would. A real run
// attaches none.
class BusProbe {
public:
    virtual ~BusProbe() = default;
    // Before the access is made; the probe may let machine time pass with
    // IdleUntil meanwhile, the devices running and interrupts taken.
    virtual void BeforeAccess(std::uint16_t port, bool byBios) = 0;
    // After it, with the value written or read; returns what the read gives.
    virtual std::uint8_t AfterAccess(const BusAccess& access) = 0;
};

class Machine {
public:
    // `com1` and `com2` are the lines wired to the two UARTs; null leaves a UART unfitted.
    Machine(Clock& clock, SerialLine* com1, SerialLine* com2);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // IN and OUT. A port no device answers reads 0xFF.
    std::uint8_t In(std::uint16_t port);
    void Out(std::uint16_t port, std::uint8_t value);

    // CLI and STI.
    void DisableInterrupts();
    void EnableInterrupts();
    bool InterruptsEnabled() const { return interruptsEnabled_; }

    // DOS INT 21h functions 35h and 25h.
    InterruptHandler GetVector(std::uint8_t number) const { return vectors_[number]; }
    void SetVector(std::uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

    // A word of the BIOS data area at segment 0040h.
    std::uint16_t ReadBiosDataWord(std::uint16_t offset);

    // INT 14h function 0: initialise port `portNumber` (0 = COM1) from the
    // parameter byte in the low byte of `parameters`. Returns AX: line status
    // in AH, modem status in AL.
    std::uint16_t BiosComInit(std::uint16_t portNumber, std::uint16_t parameters);

    // Brings the devices up to the present and delivers pending interrupts.
    void Service();
    // Waits, without burning the CPU, until `deadline`, the next device event,
    // or `extraDescriptor` or `otherDescriptor` turning readable; then
    // services the devices. Returns what the clock's wait found of the two
    // descriptors (bit 0 the extra one, bit 1 the other): a clear bit, that
    // it was looked at as the wait ended and had nothing.
    WaitResult IdleUntil(Microseconds deadline, WaitHandle extraDescriptor = NoWaitHandle,
                         WaitHandle otherDescriptor = NoWaitHandle);

    // Gives every host device back as it was found.
    void Shutdown();
    // One line for each serial port the program tried to use but could not,
    // or whose device went away while in use, naming the port, the device
    // and the reason.
    std::vector<std::string> LineProblems() const;
    // The serial port the program opened, for the operator: "COM1
    // /dev/ttyUSB0 4800 8N1", with the reason in brackets when it could not
    // be had or failed in use. Empty when the program opened none.
    std::string PortUsed() const;

    // Inspection, for tests.
    Uart8250& Uart(int index) { return uarts_[static_cast<std::size_t>(index)]; }
    Pic8259& Pic() { return pic_; }
    const std::optional<BiosComInitCall>& LastBiosComInit() const { return lastBiosComInit_; }
    // Null takes the probe off again.
    void AttachProbe(BusProbe* probe) { probe_ = probe; }

private:
    struct PortValue {
        std::uint16_t port = 0;
        std::uint8_t value = 0;
    };

    std::uint8_t Access(std::uint16_t port, std::uint8_t value, bool write);
    // The devices' time: the clock's, except while the machine catches up
    // with bytes that arrived while it slept.
    Microseconds DeviceNow();
    void CatchUp(Microseconds since, Microseconds now);
    bool WaitingForTransmitter(std::uint16_t port) const;
    void UpdateDevices();
    void UpdateDevices(Microseconds now);
    void DeliverInterrupts();
    static void UnexpectedHardwareInterrupt();
    void ListPort(std::size_t index);

    Clock& clock_;
    std::array<SerialLine*, SerialPortCount> lines_;
    std::array<Uart8250, SerialPortCount> uarts_;
    Pic8259 pic_;
    bool interruptsEnabled_ = true;
    std::array<InterruptHandler, 256> vectors_{};
    std::array<std::uint8_t, 256> biosData_{};
    std::array<bool, SerialPortCount> portListed_{};
    std::array<bool, SerialPortCount> unlistedPortAsked_{};
    bool biosCalling_ = false;
    BusProbe* probe_ = nullptr;
    std::optional<BiosComInitCall> lastBiosComInit_;
    std::optional<PortValue> previousRead_;  // the last access, when it was a read
    std::optional<Microseconds> catchUpTime_;  // while catching up: the moment the devices are at

    static Machine* interrupted_;  // the machine whose handler is running
};

}  // namespace platform::pc
