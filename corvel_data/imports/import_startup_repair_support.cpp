#include "corvel_data/imports/import_startup_repair_support.h"

#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QDateTime>
#include <QStringList>

#include <type_traits>
#include <variant>

namespace corvel::data::import_startup_repair {

namespace {

// Primary SQLite result codes of a database that cannot go on, whatever the candidate.
bool databaseItselfFailed(const sqlite::SqliteError& error) {
    switch (error.extendedCode() & 0xff) {
        case 5:   // busy
        case 6:   // locked
        case 7:   // out of memory
        case 8:   // read-only
        case 9:   // interrupted
        case 10:  // I/O
        case 11:  // corrupt
        case 13:  // full
        case 14:  // cannot open
        case 26:  // not a database
            return true;
        default:
            return false;
    }
}

std::optional<domain::PersistenceFailure> endingOfError(const PersistenceError& error) {
    return std::visit(
        [&error](const auto& held) -> std::optional<domain::PersistenceFailure> {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, sqlite::SqliteError>) {
                if (!databaseItselfFailed(held)) {
                    return std::nullopt;
                }
                return classifyPersistenceFailure(error);
            } else if constexpr (std::is_same_v<Held, PersistenceCancellation>) {
                return classifyPersistenceFailure(error);
            } else {
                return std::nullopt;
            }
        },
        error);
}

}  // namespace

std::optional<domain::PersistenceFailure> endingFailure(std::exception_ptr raised) noexcept {
    try {
        if (raised) {
            std::rethrow_exception(raised);
        }
    } catch (const PersistenceException& exception) {
        return endingOfError(exception.error());
    } catch (const PersistenceCancellation& cancellation) {
        return endingOfError(PersistenceError(cancellation));
    } catch (const sqlite::SqliteError& error) {
        return endingOfError(PersistenceError(error));
    } catch (...) {
    }
    return std::nullopt;
}

bool isEndingCode(const QString& code) {
    static const QStringList ending{
        QStringLiteral("db_temporarily_busy"),     QStringLiteral("db_storage_capacity_exhausted"),
        QStringLiteral("db_storage_capacity_low"), QStringLiteral("db_file_invalid"),
        QStringLiteral("db_operation_failed"),     QStringLiteral("db_operation_cancelled"),
    };
    return ending.contains(code);
}

QString localDateText(const domain::Instant& instant) {
    return QDateTime::fromMSecsSinceEpoch(instant.microsecondsSinceEpoch() / 1000)
        .toLocalTime()
        .date()
        .toString(Qt::ISODate);
}

void appendRepairAudit(sqlite::Connection& connection, domain::DomainIdGenerator& idGenerator,
                       const domain::DomainId& portfolioId, const domain::Instant& occurredAt,
                       domain::AuditActionKind actionKind, const QString& entityType,
                       const domain::DomainId& entityId, const QString& operation,
                       const QString& recordCount) {
    auto metadata = domain::SafeAuditMetadata::tryCreate({
        {QStringLiteral("operation"), operation},
        {QStringLiteral("record_count"), recordCount},
    });
    if (!metadata) {
        persistence_raise::raiseInternal("import_repair_audit_metadata_invalid");
    }
    const domain::DomainId eventId = idGenerator.next();
    const domain::DomainId correlationId = idGenerator.next();
    persistence_raise::need(insertAuditEventRow(
        connection,
        domain::AuditEvent(eventId, portfolioId, occurredAt, domain::AuditActorKind::application,
                           actionKind, entityType, entityId, correlationId, std::move(*metadata))));
}

}  // namespace corvel::data::import_startup_repair
