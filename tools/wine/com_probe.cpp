// Opens a COM port through the Win32 comm API, sets its speed and closes it
// again, sending nothing: what tools/wine/prefix --check and the tests run
// to see that Wine's COM mapping reaches the device meant.
//
//   rttyoff-com-probe COMn BAUD

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: rttyoff-com-probe COMn BAUD\n", stderr);
        return 2;
    }
    const std::string path = std::string("\\\\.\\") + argv[1];
    HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "rttyoff-com-probe: %s cannot be opened (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    DCB state{};
    state.DCBlength = sizeof state;
    const bool set = GetCommState(port, &state) != 0 &&
                     (state.BaudRate = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)),
                      SetCommState(port, &state) != 0);
    const DWORD error = GetLastError();
    CloseHandle(port);
    if (!set) {
        std::fprintf(stderr, "rttyoff-com-probe: %s does not take %s baud (error %lu)\n", argv[1], argv[2], error);
        return 1;
    }
    std::printf("%s set to %lu baud\n", argv[1], state.BaudRate);
    return 0;
}
