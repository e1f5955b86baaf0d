/*
 * Converts text by calling each Win32 conversion twice, first without a buffer to learn the size
 * and then to fill a string of exactly that size; error texts are fetched as UTF-16 and returned
 * as UTF-8.
 */
#include "platform/host/windows/text.h"

#include <cwctype>

namespace platform::windows {

std::wstring Widen(std::string_view utf8)
{
    // The API treats a length of zero as an error, so empty text never reaches it.
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}

std::string SystemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    // Windows allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree. On failure `text` stays null and the length is 0.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    if (text != nullptr)
        LocalFree(text);
    // System messages end in ".\r\n", so stop and line break go together.
    while (!message.empty() && (std::iswspace(message.back()) != 0 || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "error " + std::to_string(error);
    message[0] = static_cast<wchar_t>(std::towlower(message[0]));
    return Narrow(message);
}

}  // namespace platform::windows
