#include "corvel_data/persistence/persistence_failure_classification.h"

#include <type_traits>

namespace corvel::data {

using domain::PersistenceFailure;
using domain::PersistenceFailureKind;

namespace persistence_failures {

#define CORVEL_SHARED_FAILURE(function, kind, code, retryable)                                    \
    const PersistenceFailure& function() {                                                        \
        static const PersistenceFailure value(PersistenceFailureKind::kind, QStringLiteral(code), \
                                              retryable);                                         \
        return value;                                                                             \
    }

CORVEL_SHARED_FAILURE(cancelled, cancelled, "db_operation_cancelled", true)
CORVEL_SHARED_FAILURE(metadataInvalid, corruptMetadata, "db_metadata_invalid", false)
CORVEL_SHARED_FAILURE(schemaNewerThanApp, unsupportedSchema, "db_schema_newer_than_app", false)
CORVEL_SHARED_FAILURE(temporarilyBusy, databaseBusy, "db_temporarily_busy", true)
CORVEL_SHARED_FAILURE(capacityExhausted, lowStorage, "db_storage_capacity_exhausted", true)
CORVEL_SHARED_FAILURE(capacityLow, lowStorage, "db_storage_capacity_low", true)
CORVEL_SHARED_FAILURE(relationshipInvalid, foreignKeyViolation, "db_relationship_invalid", false)
CORVEL_SHARED_FAILURE(fileInvalid, corruptMetadata, "db_file_invalid", false)
CORVEL_SHARED_FAILURE(operationFailed, persistence, "db_operation_failed", false)
CORVEL_SHARED_FAILURE(internalFailure, internal, "db_internal_failure", false)
CORVEL_SHARED_FAILURE(settingsInvalid, persistence, "portfolio_settings_invalid", false)
CORVEL_SHARED_FAILURE(settingsStale, persistence, "portfolio_settings_stale", true)
CORVEL_SHARED_FAILURE(auditEventInvalid, persistence, "audit_event_invalid", false)

#undef CORVEL_SHARED_FAILURE

}  // namespace persistence_failures

PersistenceFailure classifyPersistenceFailure(const sqlite::SqliteError& error) {
    namespace failures = persistence_failures;
    constexpr int busy = 5;
    constexpr int locked = 6;
    constexpr int corrupt = 11;
    constexpr int full = 13;
    constexpr int notADatabase = 26;
    constexpr int foreignKeyConstraint = 787;

    const int primary = error.extendedCode() & 0xff;
    if (primary == busy || primary == locked) {
        return failures::temporarilyBusy();
    }
    if (primary == full) {
        return failures::capacityExhausted();
    }
    if (error.extendedCode() == foreignKeyConstraint) {
        return failures::relationshipInvalid();
    }
    if (primary == corrupt || primary == notADatabase) {
        return failures::fileInvalid();
    }
    return failures::operationFailed();
}

PersistenceFailure classifyPersistenceFailure(const PersistenceError& error) {
    namespace failures = persistence_failures;
    return std::visit(
        [](const auto& held) -> PersistenceFailure {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, PersistenceCancellation>) {
                return failures::cancelled();
            } else if constexpr (std::is_same_v<Held, CorruptPortfolioMetadata>) {
                return failures::metadataInvalid();
            } else if constexpr (std::is_same_v<Held, UnsupportedPortfolioSchema>) {
                return failures::schemaNewerThanApp();
            } else if constexpr (std::is_same_v<Held, sqlite::SqliteError>) {
                return classifyPersistenceFailure(held);
            } else {
                return failures::internalFailure();
            }
        },
        error);
}

PersistenceFailure classifyPersistenceFailure(std::exception_ptr raised) noexcept {
    try {
        if (raised) {
            std::rethrow_exception(raised);
        }
    } catch (const PersistenceException& exception) {
        return classifyPersistenceFailure(exception.error());
    } catch (const PersistenceCancellation&) {
        return persistence_failures::cancelled();
    } catch (const CorruptPortfolioMetadata&) {
        return persistence_failures::metadataInvalid();
    } catch (const UnsupportedPortfolioSchema&) {
        return persistence_failures::schemaNewerThanApp();
    } catch (const sqlite::SqliteError& error) {
        return classifyPersistenceFailure(error);
    } catch (...) {
    }
    return persistence_failures::internalFailure();
}

}  // namespace corvel::data
