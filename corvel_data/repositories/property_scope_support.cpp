#include "corvel_data/repositories/property_scope_support.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/local_date.h"

#include <algorithm>
#include <limits>

namespace corvel::data::property_scope {

using domain::DomainId;
using domain::Instant;

namespace {

constexpr int scopeConstraintPrimaryCode = 19;
constexpr int scopePrimaryKeyCode = 1555;
constexpr int scopeUniqueCode = 2067;

bool scopeIsConstraint(const sqlite::SqliteError& error) {
    return error.primaryCode() == scopeConstraintPrimaryCode ||
           error.extendedCode() == scopePrimaryKeyCode || error.extendedCode() == scopeUniqueCode;
}

ScopeFailure scopeConflict(const char* conflictCode, const char* fallback) {
    return rejected(ScopeFailureKind::conflict, conflictCode != nullptr ? conflictCode : fallback);
}

ScopeFailure scopePersistence(const domain::PersistenceFailure& failure) {
    return ScopeFailure::fromPersistenceFailure(failure);
}

std::optional<QString> scopeOptionalText(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

int scopeSmallInteger(const sqlite::Statement& row, int column) {
    if (row.columnType(column) != sqlite::ColumnType::Integer) {
        raiseInternal("scope_integer_column");
    }
    const std::int64_t value = row.columnInt64(column);
    if (value < 0 || value > std::numeric_limits<int>::max()) {
        raiseInternal("scope_integer_range");
    }
    return static_cast<int>(value);
}

std::optional<domain::LocalDate> scopeStoredDate(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto date = domain::LocalDate::parse(*text);
    if (!date) {
        raiseInternal("scope_stored_date");
    }
    return *date;
}

}  // namespace

ScopeFailure rejected(ScopeFailureKind kind, const char* code) {
    return ScopeFailure(kind, QString::fromLatin1(code), false);
}

ScopeFailure mapError(std::exception_ptr raised, const char* conflictCode) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const OptimisticConflict&) {
            return scopeConflict(conflictCode, "stale_edit_reload_required");
        } catch (const PersistenceException& exception) {
            const auto* error = std::get_if<sqlite::SqliteError>(&exception.error());
            if (error != nullptr && scopeIsConstraint(*error)) {
                return scopeConflict(conflictCode, "scope_constraint_conflict");
            }
            return scopePersistence(classifyPersistenceFailure(exception.error()));
        } catch (const sqlite::SqliteError& error) {
            if (scopeIsConstraint(error)) {
                return scopeConflict(conflictCode, "scope_constraint_conflict");
            }
            return scopePersistence(classifyPersistenceFailure(error));
        } catch (...) {
            return scopePersistence(classifyPersistenceFailure(std::current_exception()));
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): still no exception escapes.
        return scopePersistence(persistence_failures::internalFailure());
    }
}

void insertTyped(sqlite::Connection& connection, const TableCompanion& companion) {
    if (auto inserted = insertCompanion(connection, companion); !inserted) {
        throw PersistenceException(std::move(inserted.error()));
    }
}

QString stampOf(const Instant& instant) {
    return canonicalInstant(instant);
}

Instant storedInstant(const QString& text) {
    auto instant = readStoredInstant(text);
    if (!instant) {
        raiseInternal("scope_stored_instant");
    }
    return *instant;
}

std::optional<Instant> storedOptionalInstant(const QString& text) {
    if (text.isNull()) {
        return std::nullopt;
    }
    return storedInstant(text);
}

DomainId storedId(const QString& text) {
    auto id = DomainId::tryParse(text);
    if (!id) {
        raiseInternal("scope_stored_id");
    }
    return *id;
}

QList<DomainId> storedIds(sqlite::Connection& connection, QByteArrayView sql,
                          const DomainId& portfolioId) {
    auto statement = need(connection.query(sql, portfolioId.text()));
    QList<DomainId> ids;
    need(statement.forEach(
        [&ids](const sqlite::Statement& row) { ids.append(storedId(row.columnText(0))); }));
    return ids;
}

std::optional<QString> trimmedOptional(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool hasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

bool validDisplayName(const QString& trimmed) {
    return !trimmed.isEmpty() && trimmed.size() <= 120 && !hasLineBreak(trimmed);
}

bool portfolioExists(sqlite::Connection& connection, const DomainId& portfolioId) {
    auto found = need(connection.scalar<std::int64_t>(
        "SELECT 1 FROM portfolios WHERE id = ? AND is_active = 1", portfolioId.text()));
    return found.has_value();
}

void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const AuditEntry& entry, const DomainId& portfolioId, const DomainId& entityId,
                 const DomainId& correlationId, const Instant& occurredAt) {
    const QString operation = QString::fromLatin1(entry.operation);
    const auto metadata =
        domain::SafeAuditMetadata::tryCreate({{QStringLiteral("operation"), operation}});
    if (!metadata) {
        // The operation texts are fixed: this is a programming error, and it rolls back.
        throw domain::StateError(QStringLiteral("static_audit_metadata_invalid"));
    }
    need(insertAuditEventRow(
        connection,
        domain::AuditEvent(ids.next(), portfolioId, occurredAt, domain::AuditActorKind::user,
                           entry.action, QString::fromLatin1(entry.entityType), entityId,
                           correlationId, std::move(*metadata))));
}

bool changedExactlyOne(sqlite::Connection& connection) {
    return connection.changes() == 1;
}

std::optional<PropertyRow> propertyRow(sqlite::Connection& connection, const DomainId& portfolioId,
                                       const DomainId& propertyId) {
    auto statement = need(connection.query(
        "SELECT id, portfolio_id, display_name, currency_code, time_zone_id, "
        "source_listing_key, created_at, updated_at, archived_at FROM properties WHERE "
        "portfolio_id = ? AND id = ?",
        portfolioId.text(), propertyId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    PropertyRow row{
        statement.columnText(0), statement.columnText(1), statement.columnText(2),
        statement.columnText(3), statement.columnText(4), scopeOptionalText(statement, 5),
        statement.columnText(6), statement.columnText(7), scopeOptionalText(statement, 8)};
    statement.reset();
    return row;
}

domain::PropertyRecord propertyFromRow(sqlite::Connection& connection, const PropertyRow& row) {
    domain::PropertyRecord record{
        .id = storedId(row.id),
        .portfolio_id = storedId(row.portfolioId),
        .display_name = row.displayName,
        .currency_code = row.currencyCode,
        .time_zone_id = row.timeZoneId,
        .created_at = storedInstant(row.createdAt),
        .updated_at = storedInstant(row.updatedAt),
        .source_listing_key = row.sourceListingKey,
        .archived_at =
            row.archivedAt ? std::optional(storedInstant(*row.archivedAt)) : std::nullopt,
    };
    auto statement = need(connection.query(
        "SELECT nickname, partial_location, active_from, active_to, notes, display_order, "
        "version, updated_at FROM property_lifecycle_extensions WHERE property_id = ?",
        row.id));
    if (need(statement.step()) == sqlite::StepResult::Row) {
        record.nickname = scopeOptionalText(statement, 0);
        record.partial_location = scopeOptionalText(statement, 1);
        record.active_from = scopeStoredDate(scopeOptionalText(statement, 2));
        record.active_to = scopeStoredDate(scopeOptionalText(statement, 3));
        record.notes = scopeOptionalText(statement, 4);
        record.display_order = scopeSmallInteger(statement, 5);
        record.version = scopeSmallInteger(statement, 6);
        statement.reset();
    }
    return record;
}

std::optional<int> propertyExtensionVersion(sqlite::Connection& connection,
                                            const DomainId& propertyId) {
    auto statement = need(
        connection.query("SELECT version FROM property_lifecycle_extensions WHERE property_id = ?",
                         propertyId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    const int version = scopeSmallInteger(statement, 0);
    statement.reset();
    return version;
}

std::optional<GroupRow> groupRow(sqlite::Connection& connection, const DomainId& portfolioId,
                                 const DomainId& groupId) {
    auto statement = need(connection.query(
        "SELECT id, portfolio_id, display_name, created_at, updated_at, archived_at FROM "
        "property_groups WHERE portfolio_id = ? AND id = ?",
        portfolioId.text(), groupId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    GroupRow row{statement.columnText(0), statement.columnText(1), statement.columnText(2),
                 statement.columnText(3), statement.columnText(4), scopeOptionalText(statement, 5)};
    statement.reset();
    return row;
}

GroupExtension requiredGroupExtension(sqlite::Connection& connection, const QString& groupId) {
    auto statement =
        need(connection.query("SELECT notes, display_order, version, updated_at FROM "
                              "property_group_lifecycle_extensions WHERE property_group_id = ?",
                              groupId));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        raiseCorrupt("group_extension_missing");
    }
    GroupExtension extension{scopeOptionalText(statement, 0), scopeSmallInteger(statement, 1),
                             scopeSmallInteger(statement, 2)};
    statement.reset();
    return extension;
}

domain::PropertyGroupRecord groupFromRow(sqlite::Connection& connection, const GroupRow& row) {
    const GroupExtension extension = requiredGroupExtension(connection, row.id);
    return domain::PropertyGroupRecord{
        .id = storedId(row.id),
        .portfolio_id = storedId(row.portfolioId),
        .display_name = row.displayName,
        .created_at = storedInstant(row.createdAt),
        .updated_at = storedInstant(row.updatedAt),
        .notes = extension.notes,
        .display_order = extension.displayOrder,
        .version = extension.version,
        .archived_at =
            row.archivedAt ? std::optional(storedInstant(*row.archivedAt)) : std::nullopt,
    };
}

QList<domain::PropertyGroupMembershipRecord> membershipRecords(sqlite::Connection& connection,
                                                               const DomainId& portfolioId,
                                                               const DomainId& groupId,
                                                               bool allPeriods) {
    struct Row {
        QString id;
        QString propertyId;
        QString effectiveFrom;
        QString effectiveTo;
        QString createdAt;
    };
    QList<Row> rows;
    auto statement = need(connection.query(
        allPeriods ? QByteArrayView("SELECT id, property_id, effective_from, effective_to, "
                                    "created_at FROM property_group_memberships WHERE "
                                    "portfolio_id = ? AND property_group_id = ? ORDER BY "
                                    "property_id")
                   : QByteArrayView("SELECT id, property_id, effective_from, effective_to, "
                                    "created_at FROM property_group_memberships WHERE "
                                    "portfolio_id = ? AND property_group_id = ? AND effective_to "
                                    "IS NULL ORDER BY property_id"),
        portfolioId.text(), groupId.text()));
    need(statement.forEach([&rows](const sqlite::Statement& row) {
        rows.append(Row{row.columnText(0), row.columnText(1), row.columnText(2), row.columnText(3),
                        row.columnText(4)});
    }));
    QList<domain::PropertyGroupMembershipRecord> records;
    records.reserve(rows.size());
    for (const Row& row : rows) {
        auto extension = need(connection.query(
            "SELECT member_order, version, updated_at FROM membership_order_extensions WHERE "
            "membership_id = ?",
            row.id));
        if (need(extension.step()) == sqlite::StepResult::Done) {
            raiseCorrupt("membership_extension_missing");
        }
        records.append(domain::PropertyGroupMembershipRecord{
            .id = storedId(row.id),
            .portfolio_id = portfolioId,
            .property_group_id = groupId,
            .property_id = storedId(row.propertyId),
            .effective_from = storedInstant(row.effectiveFrom),
            .effective_to = storedOptionalInstant(row.effectiveTo),
            .created_at = storedInstant(row.createdAt),
            .member_order = scopeSmallInteger(extension, 0),
            .version = scopeSmallInteger(extension, 1),
        });
        extension.reset();
    }
    return records;
}

bool groupPrecedes(const domain::PropertyGroupRecord& a, const domain::PropertyGroupRecord& b) {
    if (a.display_order != b.display_order) {
        return a.display_order < b.display_order;
    }
    // QString's operator< compares UTF-16 code units.
    const QString aName = a.display_name.toLower();
    const QString bName = b.display_name.toLower();
    if (aName != bName) {
        return aName < bName;
    }
    return a.id.text() < b.id.text();
}

bool membershipPrecedes(const domain::PropertyGroupMembershipRecord& a,
                        const domain::PropertyGroupMembershipRecord& b) {
    if (a.member_order != b.member_order) {
        return a.member_order < b.member_order;
    }
    if (a.property_id != b.property_id) {
        return a.property_id.text() < b.property_id.text();
    }
    return a.id.text() < b.id.text();
}

}  // namespace corvel::data::property_scope
