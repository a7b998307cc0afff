#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <exception>

namespace corvel::data {

// The shared failure values of the workspace database.
namespace persistence_failures {
const domain::PersistenceFailure& cancelled();           // db_operation_cancelled, retryable
const domain::PersistenceFailure& metadataInvalid();     // db_metadata_invalid
const domain::PersistenceFailure& schemaNewerThanApp();  // db_schema_newer_than_app
const domain::PersistenceFailure& temporarilyBusy();     // db_temporarily_busy, retryable
const domain::PersistenceFailure& capacityExhausted();   // db_storage_capacity_exhausted, retryable
const domain::PersistenceFailure& capacityLow();         // db_storage_capacity_low, retryable
const domain::PersistenceFailure& relationshipInvalid();  // db_relationship_invalid
const domain::PersistenceFailure& fileInvalid();          // db_file_invalid
const domain::PersistenceFailure& operationFailed();      // db_operation_failed
const domain::PersistenceFailure& internalFailure();      // db_internal_failure
const domain::PersistenceFailure& settingsInvalid();      // portfolio_settings_invalid
const domain::PersistenceFailure& settingsStale();        // portfolio_settings_stale, retryable
const domain::PersistenceFailure& auditEventInvalid();    // audit_event_invalid
}  // namespace persistence_failures

// Looks only at the kind of error and, for SQLite errors, at the extended result code: the
// message of a trigger abort never reaches the failure.
domain::PersistenceFailure classifyPersistenceFailure(const PersistenceError& error);
domain::PersistenceFailure classifyPersistenceFailure(const sqlite::SqliteError& error);

// For whatever a unit of work threw: a PersistenceException, any of the error values thrown
// as such, or anything else (db_internal_failure). Never throws; a null pointer is internal.
domain::PersistenceFailure classifyPersistenceFailure(std::exception_ptr raised) noexcept;

}  // namespace corvel::data
