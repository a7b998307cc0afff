#include "brimwell_desktop/sessions/session_replay_guard.h"

#include <utility>

namespace brimwell::desktop::sessions {

SessionReplayGuard::SessionReplayGuard(std::shared_ptr<SessionClock> clock)
    : clock_(std::move(clock)), started_(clock_->elapsedMs()) {}

trust::TrustResult<void> SessionReplayGuard::accept(const QString& device, const QString& nonce) {
    const std::int64_t now = clock_->elapsedMs() - started_;
    for (auto entry = seen_.begin(); entry != seen_.end();) {
        entry = now - entry.value() >= kWindowMs ? seen_.erase(entry) : std::next(entry);
    }
    const QString key = device + u':' + nonce;
    if (seen_.contains(key)) {
        return trust::trustFailure("replay");
    }
    if (seen_.size() >= kCapacity) {
        return trust::trustFailure("replay_capacity");
    }
    seen_.insert(key, now);
    return {};
}

}  // namespace brimwell::desktop::sessions
