#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace corvel::domain {

// Cancel callbacks in registration order. Each registration has its own number, so a remover
// takes out exactly the registration it was returned for.
class CancelCallbackList {
public:
    using Callback = std::function<void()>;

    std::uint64_t add(Callback callback) {
        entries_.emplace_back(++lastId_, std::move(callback));
        return lastId_;
    }

    void remove(std::uint64_t id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == id) {
                entries_.erase(it);
                return;
            }
        }
    }

    // Calls the callbacks registered at this moment, from a copy so that callbacks may add or
    // remove registrations meanwhile, and then clears the list.
    void fireAndClear() {
        const auto round = entries_;
        for (const auto& entry : round) {
            entry.second();
        }
        entries_.clear();
    }

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<std::uint64_t, Callback>> entries_;
    std::uint64_t lastId_ = 0;
};

}  // namespace corvel::domain
