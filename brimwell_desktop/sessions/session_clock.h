#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace brimwell::desktop::sessions {

// A pending call of a SessionClock; destroying it cancels the call.
class SessionTimer {
public:
    virtual ~SessionTimer() = default;
};

// The monotonic time and the timers of the session code, one source for both so
// that a test can move time on and see the timers that fall due fire.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    // Milliseconds since some fixed point; never goes back.
    virtual std::int64_t elapsedMs() const = 0;
    // Calls `fire` once on the event loop after `ms`, unless the timer is
    // destroyed first.
    virtual std::unique_ptr<SessionTimer> start(std::int64_t ms, std::function<void()> fire) = 0;
};

// The process's monotonic clock and Qt timers on the calling thread's event loop.
std::shared_ptr<SessionClock> systemSessionClock();

}  // namespace brimwell::desktop::sessions
