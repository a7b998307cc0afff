#pragma once

#include "corvel_data/capture/capture_schema_error.h"

#include <QSet>
#include <QString>

#include <expected>
#include <functional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The sync store's check of its own extension objects, as the schema fingerprint needs it: it
// returns the names of every object named "bw_sync_*" when they are exactly the store's schema,
// and fails with the store's code ("sync_schema_drift", "unsupported_sync_schema") otherwise.
// The sync store provides it; the fingerprint only calls it.
using SyncExtensionSchemaVerifier =
    std::function<std::expected<QSet<QString>, CaptureSchemaError>(sqlite::Connection&)>;

}  // namespace corvel::data
