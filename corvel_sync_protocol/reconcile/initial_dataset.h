#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace corvel::sync {

// The first dataset of a scope: contentDigest("initial_dataset", {environment,
// channel}). Operations and messages without a "generation" belong to it.
// Fails with "invalid_digest" or "invalid_enum".
ProtocolResult<QString> initialDataset(const QString& environment, const QString& channel);

}  // namespace corvel::sync
