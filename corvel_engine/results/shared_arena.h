#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace corvel::engine {

// Makes many immutable objects of one type for one calculation in blocks of
// memory rather than one allocation each: a result with a hundred thousand
// decisions and traces otherwise spends much of its time in the allocator.
// Each object is handed out as a shared pointer into its block, so copies and
// lifetimes work as with std::make_shared; a block goes with the last object
// in it. One arena is used by one thread at a time.
template <typename T>
class SharedArena {
public:
    explicit SharedArena(std::size_t expected)
        : nextCapacity_(std::max<std::size_t>(expected, kSmallestBlock)) {}

    template <typename... Args>
    std::shared_ptr<const T> make(Args&&... args) {
        if (!block_ || block_->used == block_->capacity) {
            block_ = std::make_shared<Block>(nextCapacity_);
            // Further blocks hold what the first estimate missed.
            nextCapacity_ = std::max(nextCapacity_ / 4, kSmallestBlock);
        }
        T* item = std::construct_at(block_->items + block_->used, std::forward<Args>(args)...);
        ++block_->used;
        return std::shared_ptr<const T>(block_, item);
    }

private:
    static constexpr std::size_t kSmallestBlock = 64;

    struct Block {
        explicit Block(std::size_t capacity)
            : capacity(capacity), items(std::allocator<T>().allocate(capacity)) {}
        ~Block() {
            std::destroy_n(items, used);
            std::allocator<T>().deallocate(items, capacity);
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        std::size_t capacity;
        std::size_t used = 0;
        T* items;
    };

    std::shared_ptr<Block> block_;
    std::size_t nextCapacity_;
};

}  // namespace corvel::engine
