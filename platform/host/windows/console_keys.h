#pragma once

// Key records of the Windows console as the PC keyboard delivers them: an
// ordinary key as its character (in code page 437), an extended key as 0
// and the scan code the PC BIOS gives it. The record's virtual-key code
// says which key it was and its control-key state which modifiers were
// held; Ctrl and Alt turn the cursor, editing and function keys into the
// PC's own codes for them (Ctrl+PgUp is 84h, Alt+F1 68h, ...).

#include <windows.h>

#include <optional>

#include "platform/console/key_buffer.h"

namespace platform::windows {

// The PC key a key-down record stands for; nothing for a key release, a
// modifier alone, or a key the PC keyboard has no code for.
std::optional<RawKey> PcKeyFor(const KEY_EVENT_RECORD& record);

}  // namespace platform::windows
