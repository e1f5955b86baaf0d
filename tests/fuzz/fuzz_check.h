#pragma once

// A broken property in a fuzz target: what broke is printed and the process
// aborts, which libFuzzer reports as a crash and keeps the input for.

namespace fuzz {

[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz

#define FUZZ_CHECK(condition, ...)     \
    do {                               \
        if (!(condition))              \
            ::fuzz::Fail(__VA_ARGS__); \
    } while (false)
