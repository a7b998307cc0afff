#pragma once

#include <cstdint>

// Counts what the process allocates through malloc and its relatives while counting is on: the
// bytes and blocks taken, the bytes still held (taken minus given back) and the most held at once.
// Off by default, when it costs one relaxed load per call; a benchmark that counts must not also be
// timed for speed, as the shared counters make threads contend.
struct BenchAllocationCounts {
    std::int64_t allocatedBytes = 0;
    std::int64_t allocations = 0;
    std::int64_t heldBytes = 0;
    // The most bytes held at once while counting.
    std::int64_t peakHeldBytes = 0;
};

void startCountingAllocations();
BenchAllocationCounts stopCountingAllocations();
