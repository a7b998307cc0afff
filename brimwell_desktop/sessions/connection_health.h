#pragma once

#include "brimwell_desktop/sessions/session_failure.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace brimwell::desktop::sessions {

// The small status that a signed health answer carries: whether the peer's sync
// is ready, how many records it has not sent yet, and its platform.
struct ConnectionHealth {
    std::optional<bool> ready;
    std::optional<std::int64_t> pendingRecords;
    // "windows", "macos", "android", "ios", "linux" or "unknown".
    QString platform = QStringLiteral("unknown");

    // {"ready", "pending_records", "platform"}: "unknown_or_missing_field" for
    // other keys, "invalid_health" for a value of the wrong form.
    static SessionResult<ConnectionHealth> fromWire(const corvel::sync::CanonicalMap& wire);
    corvel::sync::CanonicalMap toWire() const;
    // One line for the user, e.g. "Sync ready · 3 remote records pending".
    QString summary() const;

    friend bool operator==(const ConnectionHealth&, const ConnectionHealth&) = default;
};

}  // namespace brimwell::desktop::sessions
