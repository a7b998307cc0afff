#pragma once

#include "brimwell_desktop/sessions/session_clock.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace brimwell::desktop::sessions {

// The limits that all session servers of a process share: connections admitted
// in the last 60 seconds, and handshakes in progress. Every server of the
// process uses `process()` unless it is given another instance (a test then
// owns its own limits and time).
class SessionAdmission {
public:
    static constexpr std::int64_t kWindowMs = 60'000;
    static constexpr int kMaxAdmissionsPerWindow = 80;
    static constexpr int kMaxHandshakes = 8;

    explicit SessionAdmission(std::shared_ptr<SessionClock> clock);
    static std::shared_ptr<SessionAdmission> process();

    const std::shared_ptr<SessionClock>& clock() const { return clock_; }
    // Forgets admissions 60 seconds old or older; true when another one fits and
    // fewer than 8 handshakes run.
    bool hasRoom();
    // Records an admission and one more handshake in progress.
    void admit();
    void handshakeEnded();
    int handshakes() const { return handshakes_; }

private:
    std::shared_ptr<SessionClock> clock_;
    std::int64_t started_ = 0;
    std::deque<std::int64_t> attempts_;
    int handshakes_ = 0;
};

}  // namespace brimwell::desktop::sessions
