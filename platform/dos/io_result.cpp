/*
 * Takes the runtime's pending code, so asking again at once gives 0.
 */
#include "platform/dos/io_result.h"

#include "platform/runtime/pending_io_result.h"

std::int16_t LastIoResult()
{
    return platform::TakeIoResult();
}
