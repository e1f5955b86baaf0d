/*
 * Keeps one pending code for the whole process, where 0 means none: recording overwrites it and
 * LastIoResult takes it.
 */
#include "platform/dos/io_result.h"

namespace {

std::int16_t pendingIoResult = 0;

}  // namespace

std::int16_t LastIoResult()
{
    const std::int16_t code = pendingIoResult;
    pendingIoResult = 0;
    return code;
}

namespace platform {

void RecordIoFailure(std::int16_t code)
{
    pendingIoResult = code;
}

bool IoResultPending()
{
    return pendingIoResult != 0;
}

}  // namespace platform
