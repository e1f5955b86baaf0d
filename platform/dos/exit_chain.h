#pragma once

// The program's single exit-handler slot and Halt, which ends every run.
//
// Halt empties the slot and calls what it held, again and again, so a
// handler that puts back the handler it displaced keeps the chain going.
// Then it closes the standard channels, which restores the console, and the
// process ends with the code.

using ExitProcedure = void (*)();

extern ExitProcedure ExitHandler;

[[noreturn]] void Halt(int code);

namespace platform {

// Hooks that the platform's start-up (or a test harness) fills in.
struct HaltHooks {
    void (*closeStandardChannels)() = nullptr;  // restores the console
    void (*endProcess)(int code) = nullptr;  // never returns
};

void SetHaltHooks(const HaltHooks& hooks);

// True from the moment Halt starts: a pending Ctrl-Break must not halt again.
bool Halting();

}  // namespace platform
