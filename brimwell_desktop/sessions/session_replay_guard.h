#pragma once

#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/trust/trust_failure.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

namespace brimwell::desktop::sessions {

// Refuses a hello nonce that the same device used within the last 660 seconds.
// One guard serves every handshake of its server or connector; `accept` never
// suspends, so its check and insert cannot interleave with another's.
class SessionReplayGuard {
public:
    static constexpr std::int64_t kWindowMs = 660'000;
    static constexpr qsizetype kCapacity = 4'096;

    explicit SessionReplayGuard(std::shared_ptr<SessionClock> clock);

    // Records the pair, or fails with "replay" (seen within the window) or
    // "replay_capacity" (4,096 pairs within the window; nothing is evicted early).
    trust::TrustResult<void> accept(const QString& device, const QString& nonce);

private:
    std::shared_ptr<SessionClock> clock_;
    std::int64_t started_ = 0;
    QHash<QString, std::int64_t> seen_;
};

}  // namespace brimwell::desktop::sessions
