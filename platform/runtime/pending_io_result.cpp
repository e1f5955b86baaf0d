/*
 * Keeps one code for the whole process, 0 meaning none: 5 recorded over 2 leaves 5; TakeIoResult
 * returns 5, then 0.
 */
#include "platform/runtime/pending_io_result.h"

namespace platform {
namespace {

std::int16_t pendingIoResult = 0;

}  // namespace

void RecordIoFailure(std::int16_t code)
{
    pendingIoResult = code;
}

bool IoResultPending()
{
    return pendingIoResult != 0;
}

std::int16_t TakeIoResult()
{
    const std::int16_t code = pendingIoResult;
    pendingIoResult = 0;
    return code;
}

}  // namespace platform
