#pragma once

// A PC on the test bench: virtual time, two serial lines held in memory, the
// emulated machine and a console whose display is memory and whose keys come
// from the test. A whole program path runs in-process; Halt ends the run and
// the rig reports the exit code.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_core.h"
#include "platform/console/text_screen.h"
#if defined(_WIN32)
#include "platform/host/windows/clock.h"
#else
#include "platform/host/posix/clock.h"
#endif
#include "platform/pc/machine.h"
#include "testing/memory_display.h"
#include "testing/memory_serial_line.h"
#include "testing/scripted_keyboard.h"
#include "testing/test_probe.h"
#include "testing/virtual_clock.h"

namespace platform::testing {

// Which serial cards the bench PC has (the BIOS lists them at power-on), and
// what stands behind them.
struct RigWiring {
    bool com1Fitted = true;
    bool com2Fitted = true;
    // A line of the test's own (a host device, say) instead of COM1's memory line.
    pc::SerialLine* com1Line = nullptr;
    // Host time instead of virtual time, for runs against real devices.
    bool realTime = false;
};

class Rig {
public:
    explicit Rig(RigWiring wiring = {});
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Runs `program` until it halts; the exit code, or -1 if it returned.
    int Run(const std::function<void()>& program);
    // Called inside Halt, after the channels are closed and before the run unwinds.
    void OnHalt(std::function<void()> observer) { haltObserver_ = std::move(observer); }

    // Keys, in the script notation: "\0\x48" is the Up arrow.
    void Type(std::string_view bytes) { keyboard_.TypeWhenAsked(bytes); }
    void TypeAhead(std::string_view bytes) { keyboard_.TypeAhead(bytes); }

    VirtualClock& Clock() { return clock_; }
    pc::Machine& Machine() { return machine_; }
    // On the machine's bus from the start; it records only once started.
    TestProbe& Probe() { return probe_; }
    MemorySerialLine& Com(int number) { return number == 2 ? com2_ : com1_; }
    TextScreen& Screen() { return console_.Screen(); }
    MemoryDisplay& Display() { return display_; }
    std::vector<std::string>& Diagnostics() { return diagnostics_; }

    // Row `row` (1-based) of the screen as text, trailing blanks removed.
    std::string Row(int row) const;
    // `length` characters from (column, row).
    std::string Text(int column, int row, int length) const;
    std::uint8_t Attribute(int column, int row) const;

private:
    // The rig's run ending, beneath the exit chain: the console closed, the
    // run unwound to Run.
    [[noreturn]] static void EndRun(int code);

    static MemorySerialLine& Fit(MemorySerialLine& line, bool fitted);

    VirtualClock clock_;
#if defined(_WIN32)
    windows::HostClock realClock_;
#else
    posix::HostClock realClock_;
#endif
    platform::Clock& machineClock_;
    MemorySerialLine com1_{"COM1 test line"};
    MemorySerialLine com2_{"COM2 test line"};
    TestProbe probe_;  // outlives the machine, which reaches the bus as it shuts down
    pc::Machine machine_;
    MemoryDisplay display_;
    ScriptedKeyboard keyboard_;
    Console console_;
    std::function<void()> haltObserver_;
    std::vector<std::string> diagnostics_;

    static Rig* active_;
};

}  // namespace platform::testing
