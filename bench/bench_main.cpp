#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

namespace {

// glibc adapts its heap to what a process did before: freeing a large mapped block raises the
// size below which blocks come from the heap and the size above which the heap top goes back to
// the system. A benchmark would then meet fresh, unfaulted pages or warm ones depending on what
// ran before it and where the last long-lived block landed, and the same code measured up to
// twice as fast or slow from one build or run to the next. Fixing both sizes once, before any
// benchmark allocates, gives every benchmark the same heap: blocks up to 32 MiB come from the heap,
// and freed memory stays there, faulted in, for the next iteration.
bool fixBenchHeap() {
    // 32 MiB is the largest mapping threshold glibc accepts on 64-bit systems.
    constexpr int kHeapBlockLimit = 32 << 20;
    constexpr int kKeptFreeMemory = 1 << 30;
    return mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 1 &&
           mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!fixBenchHeap()) {
        std::fputs("corvel_bench: could not fix the allocator's thresholds\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
