// Preloaded into rttyoff by the benchmark: stamps every byte the program hands
// to its COM1 device, so a gap is measured where the program makes it, not
// only where the receiver reads it through the pseudo-terminal, whose kernel
// hand-over adds jitter of its own. Writes the stamps (CLOCK_MONOTONIC, us),
// one per line, to the file RTTYOFF_BENCH_STAMPS names when the program exits.

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/posix/monotonic_clock.h"

namespace {

using WriteFunction = ssize_t (*)(int, const void*, std::size_t);
using CloseFunction = int (*)(int);

enum class Kind : unsigned char { Unknown, Line, Other };

constexpr std::size_t MaxStamps = 256;
constexpr int TrackedDescriptors = 256;

std::array<long long, MaxStamps> stamps{};
std::size_t stampCount = 0;
std::array<Kind, TrackedDescriptors> kinds{};

long long Now()
{
    return platform::posix::MonotonicNow();
}

bool IsTheLine(int fd)
{
    if (fd < 0 || fd >= TrackedDescriptors)
        return false;
    if (kinds[static_cast<std::size_t>(fd)] == Kind::Unknown) {
        const char* device = std::getenv("RTTYOFF_COM1");
        std::array<char, 64> link{};
        std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", fd);
        std::array<char, 256> target{};
        const ssize_t length = readlink(link.data(), target.data(), target.size() - 1);
        const bool line = device != nullptr && length > 0 && std::strcmp(target.data(), device) == 0;
        kinds[static_cast<std::size_t>(fd)] = line ? Kind::Line : Kind::Other;
    }
    return kinds[static_cast<std::size_t>(fd)] == Kind::Line;
}

struct StampWriter {
    ~StampWriter()
    {
        const char* path = std::getenv("RTTYOFF_BENCH_STAMPS");
        if (path == nullptr)
            return;
        if (std::FILE* file = std::fopen(path, "w")) {
            for (std::size_t index = 0; index < stampCount; ++index)
                std::fprintf(file, "%lld\n", stamps[index]);
            std::fclose(file);
        }
    }
};
StampWriter writer;

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count)
{
    static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (IsTheLine(fd)) {
        const long long now = Now();
        for (std::size_t byte = 0; byte < count && stampCount < MaxStamps; ++byte)
            stamps[stampCount++] = now;
    }
    return real(fd, buffer, count);
}

extern "C" int close(int fd)
{
    static const auto real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
    if (fd >= 0 && fd < TrackedDescriptors)
        kinds[static_cast<std::size_t>(fd)] = Kind::Unknown;
    return real(fd);
}
