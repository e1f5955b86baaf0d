#pragma once

// The one-key question on the top row, and the start-up choice between the
// colour and the monochrome screen, kept in "@MONITOR.DAT".

#include <cstdint>

#include "platform/dos/counted_string.h"
#include "station/monitor_file.h"

// Asks `question` on row 1 and returns the key, a letter in upper case.
// With `alarm` the question is red, the bell sounds and keys typed ahead are
// dropped; a `number` above 0 is shown in brackets behind the question.
void StatusPrompt(CountedString question, std::uint8_t& answer, bool alarm, std::int16_t number);

// The user interface's start-up step: reads the choice from @MONITOR.DAT,
// or asks once and stores the answer there; fixes UseColor for the run.
// Every file fault on the way is shown here, and the key that answers it
// leaves the choice as it was.
void ChooseMonitor();
