#pragma once

#include <cstdint>
#include <memory>

namespace corvel::data {

// The explicit, immutable context of a call into a database owner (or anything else that must
// refuse being re-entered from its own work). Coroutines and worker threads carry no ambient
// values, so every entry point takes the caller's context and every piece of work receives the
// context it runs in: the caller's context with the key of whatever runs the work added. An
// entry point that finds its own key in the context it was given was called from its own work
// and refuses at once instead of waiting for itself. Copies are cheap and share their keys.
class OwnerCallContext {
public:
    using Key = std::uint64_t;

    // The context of a call from outside every owner (the event loop, a timer, a test).
    OwnerCallContext() = default;

    // A key never handed out before in this process.
    static Key newKey();

    bool carries(Key key) const;
    // This context with `key` added; this one is unchanged.
    OwnerCallContext entering(Key key) const;
    // This context with `key` added and carrying `value` (the innermost value under a key wins);
    // this one is unchanged.
    OwnerCallContext entering(Key key, std::shared_ptr<const void> value) const;
    // The innermost value carried under `key`; null when none is.
    std::shared_ptr<const void> valueOf(Key key) const;

private:
    struct Node;
    explicit OwnerCallContext(std::shared_ptr<const Node> head) : head_(std::move(head)) {}

    std::shared_ptr<const Node> head_;
};

}  // namespace corvel::data
