#include "brimwell_desktop/sessions/session_admission.h"

#include <utility>

namespace brimwell::desktop::sessions {

SessionAdmission::SessionAdmission(std::shared_ptr<SessionClock> clock)
    : clock_(std::move(clock)), started_(clock_->elapsedMs()) {}

std::shared_ptr<SessionAdmission> SessionAdmission::process() {
    static const auto admission = std::make_shared<SessionAdmission>(systemSessionClock());
    return admission;
}

bool SessionAdmission::hasRoom() {
    const std::int64_t now = clock_->elapsedMs() - started_;
    while (!attempts_.empty() && now - attempts_.front() >= kWindowMs) {
        attempts_.pop_front();
    }
    return handshakes_ < kMaxHandshakes &&
           attempts_.size() < static_cast<std::size_t>(kMaxAdmissionsPerWindow);
}

void SessionAdmission::admit() {
    attempts_.push_back(clock_->elapsedMs() - started_);
    ++handshakes_;
}

void SessionAdmission::handshakeEnded() {
    if (handshakes_ > 0) {
        --handshakes_;
    }
}

}  // namespace brimwell::desktop::sessions
