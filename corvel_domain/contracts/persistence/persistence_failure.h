#pragma once

#include <QString>

#include <utility>

namespace corvel::domain {

// The class of a database failure, as the database layer classifies a raised error:
// cancelled "db_operation_cancelled" (retryable), corruptMetadata "db_metadata_invalid" or
// "db_file_invalid", unsupportedSchema "db_schema_newer_than_app", databaseBusy
// "db_temporarily_busy" (retryable), lowStorage "db_storage_capacity_exhausted" (retryable),
// foreignKeyViolation "db_relationship_invalid", persistence "db_operation_failed", internal
// "db_internal_failure".
enum class PersistenceFailureKind {
    cancelled,
    corruptMetadata,
    unsupportedSchema,
    databaseBusy,
    lowStorage,
    foreignKeyViolation,
    persistence,
    internal,
};

// A classified database failure, or a repository's own refusal (such as
// "audit_event_invalid"). Carries no record contents.
class PersistenceFailure {
public:
    PersistenceFailure(PersistenceFailureKind kind, QString code, bool retryable)
        : kind_(kind), code_(std::move(code)), retryable_(retryable) {}

    PersistenceFailureKind kind() const { return kind_; }
    // Stable snake_case code.
    const QString& code() const { return code_; }
    // True when repeating the same operation later may succeed.
    bool retryable() const { return retryable_; }

    friend bool operator==(const PersistenceFailure&, const PersistenceFailure&) = default;

private:
    PersistenceFailureKind kind_;
    QString code_;
    bool retryable_;
};

}  // namespace corvel::domain
