#pragma once

// The link to the receiver: the model decides the line speed and how a
// command is framed; the serial driver carries the bytes.

#include "platform/dos/counted_string.h"

// Brings the serial driver to its initial state and opens the configured
// port. Ends the program (status 1) with "Receiver model N is not known:
// nothing was sent" for a model other than 525 or 535, before anything is
// opened, and with "Com port failure" when no UART answers. Opens nothing
// in demonstration mode (port 0), and says so on standard error.
void OpenReceiverPort();

// Sends one command, with a carriage return after it for model 535.
// Nothing is sent in demonstration mode.
void SendReceiverCommand(const CountedString& command);

// Waits for the last byte to leave, then false when the serial driver
// dropped a byte of a command since the port was opened (that last one
// included): the receiver cannot have taken every command.
bool ReceiverTookCommands();

// Says what the main sequence did with `commands` ("H1 X0 H0"), for
// --verbose: sent and taken, not all taken, or nothing sent in a
// demonstration run.
void SayWhatWasSent(const CountedString& commands);
