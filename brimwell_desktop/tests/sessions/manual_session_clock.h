#pragma once

// A session clock that moves only when the test moves it; timers that fall due
// fire in order of their due time.
#include "brimwell_desktop/sessions/session_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace brimwell::desktop::sessions::testing {

class ManualSessionClock final : public SessionClock,
                                 public std::enable_shared_from_this<ManualSessionClock> {
public:
    std::int64_t elapsedMs() const override { return now_; }

    std::unique_ptr<SessionTimer> start(std::int64_t ms, std::function<void()> fire) override {
        const std::uint64_t id = nextId_++;
        pending_.emplace(std::make_pair(now_ + ms, id), std::move(fire));
        return std::make_unique<Timer>(weak_from_this(), std::make_pair(now_ + ms, id));
    }

    // Moves time on, firing every timer that falls due, then lets the event loop
    // deliver what they woke.
    void advance(std::int64_t ms) {
        const std::int64_t target = now_ + ms;
        while (!pending_.empty() && pending_.begin()->first.first <= target) {
            auto node = pending_.extract(pending_.begin());
            now_ = node.key().first;
            node.mapped()();
        }
        now_ = target;
        QCoreApplication::processEvents();
    }

    std::size_t pendingTimers() const { return pending_.size(); }
    std::optional<std::int64_t> nextDue() const {
        if (pending_.empty()) {
            return std::nullopt;
        }
        return pending_.begin()->first.first;
    }

private:
    using Key = std::pair<std::int64_t, std::uint64_t>;
    class Timer final : public SessionTimer {
    public:
        Timer(std::weak_ptr<ManualSessionClock> clock, Key key)
            : clock_(std::move(clock)), key_(key) {}
        ~Timer() override {
            if (auto clock = clock_.lock()) {
                clock->pending_.erase(key_);
            }
        }

    private:
        std::weak_ptr<ManualSessionClock> clock_;
        Key key_;
    };

    std::int64_t now_ = 0;
    std::uint64_t nextId_ = 0;
    std::map<Key, std::function<void()>> pending_;
};

}  // namespace brimwell::desktop::sessions::testing
