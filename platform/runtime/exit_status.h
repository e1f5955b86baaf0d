#pragma once

// The exit statuses of a run, in one place for every layer and for the
// system's modules (through platform/dos/exit_chain.h). A run that switched
// the receiver, a demonstration run and an interview left with ESC end with 0.

// The receiver was not switched: no port answered, the commands were not
// taken, the settings could not be used; also a start-up that cannot go on.
inline constexpr int NotSwitchedExitCode = 1;
// A bad command line: nothing was touched.
inline constexpr int BadCommandLineExitCode = 2;
// Ctrl-Break, or a signal or an ending that counts as one.
inline constexpr int BreakExitCode = 255;
