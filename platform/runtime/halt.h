#pragma once

// How a run ends. Halt, the face's (platform/dos/exit_chain.h), runs the
// exit chain and then the hooks below, which the platform's start-up or a
// test rig installs. The layers below the face, which know no Halt, end a
// run through HaltRun, which is Halt once Halt is installed.

namespace platform {

struct HaltHooks {
    void (*halt)(int code) = nullptr;           // the face's Halt
    void (*closeStandardChannels)() = nullptr;  // restores the console
    void (*endProcess)(int code) = nullptr;     // never returns
};

void SetHaltHooks(const HaltHooks& hooks);

// True from the moment Halt starts: a pending Ctrl-Break must not halt again.
bool Halting();

// Halt's own steps: the run is ending from now on; then, once the exit
// chain has run, the standard channels are closed and the process (or the
// test rig's run) ends with `code`.
void BeginHalt();
[[noreturn]] void FinishHalt(int code);

[[noreturn]] void HaltRun(int code);

}  // namespace platform
