#pragma once

// The link to the receiver: the model decides the line speed and how a
// command is framed; the serial driver carries the bytes.

#include "platform/counted_string.h"

// Brings the serial driver to its initial state and opens the configured
// port; ends the program with "Com port failure" when no UART answers.
// Does nothing more in demonstration mode (port 0).
void OpenReceiverPort();

// Sends one command, with a carriage return after it for model 535.
// Nothing is sent in demonstration mode.
void SendReceiverCommand(const CountedString& command);

// Waits for the last byte to leave, then false when the serial driver
// dropped a byte of a command since the port was opened (that last one
// included): the receiver cannot have taken every command.
bool ReceiverTookCommands();
