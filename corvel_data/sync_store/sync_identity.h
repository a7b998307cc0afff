#pragma once

#include "corvel_sync_protocol/canonical/protocol_format_error.h"

#include <QString>

namespace corvel::data {

// The identity a sync store is attached with: this device, its environment and its origin; the
// channel is always "production".
class SyncIdentity {
public:
    // Each id must be a 64-character lower-case hex digest (the wire layer's "invalid_digest"
    // otherwise).
    static sync::ProtocolResult<SyncIdentity> create(const QString& device,
                                                     const QString& environment,
                                                     const QString& origin);

    const QString& device() const { return device_; }
    const QString& environment() const { return environment_; }
    const QString& origin() const { return origin_; }
    const QString& channel() const { return channel_; }

    friend bool operator==(const SyncIdentity&, const SyncIdentity&) = default;

private:
    SyncIdentity() = default;
    QString device_;
    QString environment_;
    QString origin_;
    QString channel_;
};

}  // namespace corvel::data
