#pragma once

// Every heap allocation of the process counted, for a test or benchmark
// that shows what allocates nothing: the program that links
// rttyoff_allocation_count gets the counting operator new in place of the
// standard one.

namespace platform::testing {

unsigned long long AllocationCount();

}  // namespace platform::testing
