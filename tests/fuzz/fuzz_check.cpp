/*
 * Writes the broken property as one prefixed line on standard error, then aborts, so nothing after
 * a failed check runs.
 */
#include "tests/fuzz/fuzz_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("FUZZ CHECK FAILED: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::abort();
}

}  // namespace fuzz
