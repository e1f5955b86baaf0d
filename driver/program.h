#pragma once

// The program after the platform's start-up: the modules' start-up steps in
// their fixed order, then the main sequence. Never returns; every end goes
// through Halt.
[[noreturn]] void RunProgram();

// Takes the receiver out of RTTY output mode and ends with Halt(0); with
// Halt(1) when a byte of the commands did not leave.
[[noreturn]] void RunMainSequence();
