#include "testing/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC takes the replaced global operators for a mismatched pair; they are
// the standard's own replacement form.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<unsigned long long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace platform::testing {

unsigned long long AllocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace platform::testing
