#pragma once

// Text between the program's UTF-8 and the Win32 API's UTF-16, and the
// system's own words for an error.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::windows {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// FormatMessage's text for `error`, in the lower-case style of the
// program's reasons and without the closing full stop: "the parameter is
// incorrect". "error N" when the system has no text for it.
std::string SystemErrorText(DWORD error);

}  // namespace platform::windows
