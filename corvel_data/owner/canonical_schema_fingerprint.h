#pragma once

#include "corvel_data/capture/capture_schema_error.h"
#include "corvel_data/capture/sync_extension_schema_verifier.h"

#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

struct CanonicalSchemaFingerprintOptions {
    // Queued local saves are enabled: a verified local outbox is left out of the fingerprint.
    // Without it its tables count as unknown objects and change the value.
    bool queuedLocalSave = false;
};

// The SHA-256 hex of the schema snapshot (version, migration checksum, objects, columns, index
// columns) with the verified extension objects left out: the sync store's (checked by
// `verifySyncExtensionSchema`, which must be given whenever a "bw_sync_" object exists; without it
// such objects fail "sync_schema_drift"), the pre-enrollment journal's and, with queuedLocalSave,
// the local outbox's. A failed check passes its own code through. Only reads; no row but the
// schema metadata row enters the value. Callers compare it with
// reviewedPortfolioSchemaFingerprint, which this equals for a fresh schema-61 file.
std::expected<QString, CaptureSchemaError> canonicalSchemaFingerprint(
    sqlite::Connection& connection, const SyncExtensionSchemaVerifier& verifySyncExtensionSchema,
    CanonicalSchemaFingerprintOptions options = {});

}  // namespace corvel::data
