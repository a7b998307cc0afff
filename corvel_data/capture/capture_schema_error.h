#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <variant>

namespace corvel::data {

// How a check of extension objects ends when it does not pass: with the check's own refusal code
// (a SyncFailure such as "local_outbox_schema_drift"), or with a failure to read the database at
// all, which says nothing about the schema and is kept apart so that a busy or damaged file is
// never reported as drift.
using CaptureSchemaError = std::variant<sync::SyncFailure, PersistenceError>;

}  // namespace corvel::data
