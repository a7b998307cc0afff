#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

// glibc returns freed memory at the top of the heap to the system unless a large block has been
// freed before, which raises its trim threshold; every value tree then comes back as fresh pages,
// and on this machine a page fault costs more than reading the page's JSON. Which state a
// benchmark meets would depend on what ran before it in the same process, and on where the last
// long-lived block happened to land. Free one large block first, so that each benchmark that
// builds and frees large trees meets the same settled heap whether it runs alone or after others.
inline void settleBenchHeap() {
    static const bool settled = [] {
        // Below glibc's 32 MiB cap on the threshold it adapts.
        void* block = std::malloc(std::size_t{16} << 20);
        benchmark::DoNotOptimize(block);
        std::free(block);
        return true;
    }();
    benchmark::DoNotOptimize(settled);
}
