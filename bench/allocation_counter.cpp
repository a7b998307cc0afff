#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

// glibc's own entry points, under the names it exports for allocators that wrap it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> allocationCounting{false};
std::atomic<std::int64_t> allocationBytes{0};
std::atomic<std::int64_t> allocationBlocks{0};
std::atomic<std::int64_t> allocationHeld{0};
std::atomic<std::int64_t> allocationPeak{0};

void countTaken(void* block) {
    if (block != nullptr && allocationCounting.load(std::memory_order_relaxed)) {
        const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
        allocationBytes.fetch_add(size, std::memory_order_relaxed);
        allocationBlocks.fetch_add(1, std::memory_order_relaxed);
        const std::int64_t held = allocationHeld.fetch_add(size, std::memory_order_relaxed) + size;
        std::int64_t peak = allocationPeak.load(std::memory_order_relaxed);
        while (held > peak &&
               !allocationPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
        }
    }
}

void countGiven(void* block) {
    if (block != nullptr && allocationCounting.load(std::memory_order_relaxed)) {
        allocationHeld.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                                 std::memory_order_relaxed);
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    countTaken(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    countTaken(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    countGiven(block);
    void* moved = __libc_realloc(block, size);
    countTaken(moved);
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    countTaken(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

void free(void* block) {
    countGiven(block);
    __libc_free(block);
}

}  // extern "C"

void startCountingAllocations() {
    allocationBytes.store(0);
    allocationBlocks.store(0);
    allocationHeld.store(0);
    allocationPeak.store(0);
    allocationCounting.store(true);
}

BenchAllocationCounts stopCountingAllocations() {
    allocationCounting.store(false);
    return {allocationBytes.load(), allocationBlocks.load(), allocationHeld.load(),
            allocationPeak.load()};
}
