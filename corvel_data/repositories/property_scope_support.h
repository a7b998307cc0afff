#pragma once

// Steps shared by the operations of SqlPropertyScopeRepository; not for other callers.

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/property_group_scope_row.h"
#include "corvel_data/tables/property_scope_row.h"
#include "corvel_domain/audit/audit_kinds.h"
#include "corvel_domain/contracts/persistence/scope_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/properties/property_records.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <exception>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class TableCompanion;
}

namespace corvel::data::property_scope {

using domain::ScopeFailure;
using domain::ScopeFailureKind;

// What a step gives back: its value, or the repository's own refusal. Database errors are
// thrown (PersistenceException) and mapped once, at the operation's boundary.
template <typename T>
using Step = std::expected<T, ScopeFailure>;

// A versioned UPDATE changed no row: someone else changed the record since it was read.
struct OptimisticConflict {};

// A refusal by the repository's own rules; never retryable.
ScopeFailure rejected(ScopeFailureKind kind, const char* code);
inline std::unexpected<ScopeFailure> reject(ScopeFailureKind kind, const char* code) {
    return std::unexpected(rejected(kind, code));
}

// Whatever an operation raised. A lost optimistic race and every SQLite constraint failure
// (check, not null, unique, key, foreign key, trigger abort alike; the abort text is not read)
// become conflict `conflictCode` (or its default); anything else is classified as a
// persistence failure. Never throws.
ScopeFailure mapError(std::exception_ptr raised, const char* conflictCode) noexcept;

using persistence_raise::need;
using persistence_raise::raise;
using persistence_raise::raiseCorrupt;
using persistence_raise::raiseInternal;

// A read: the body's value or refusal; anything raised is mapped without a conflict code.
template <typename T, typename Body>
domain::ScopeResult<T> runRead(Body&& body) noexcept {
    try {
        Step<T> outcome = body();
        if (!outcome) {
            return domain::ScopeRejected<T>(std::move(outcome.error()));
        }
        return domain::ScopeSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::ScopeRejected<T>(mapError(std::current_exception(), nullptr));
    }
}

// A write as one RepositoryWrite: a refusal or anything raised leaves nothing written.
template <typename T, typename Body>
domain::ScopeResult<T> runWrite(sqlite::Connection& connection, const char* conflictCode,
                                Body&& body) noexcept {
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        Step<T> outcome = body();
        if (!outcome) {
            return domain::ScopeRejected<T>(std::move(outcome.error()));
        }
        need(write.commit());
        return domain::ScopeSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::ScopeRejected<T>(mapError(std::current_exception(), conflictCode));
    }
}

// The companion's row through the typed layer's insert check; a refusal is raised.
void insertTyped(sqlite::Connection& connection, const TableCompanion& companion);

// The canonical instant text every instant column of a write gets.
QString stampOf(const domain::Instant& instant);
domain::Instant storedInstant(const QString& text);
std::optional<domain::Instant> storedOptionalInstant(const QString& text);  // null text: none
domain::DomainId storedId(const QString& text);
// The stored ids in the first column of what `sql` selects for the portfolio bound to it.
QList<domain::DomainId> storedIds(sqlite::Connection& connection, QByteArrayView sql,
                                  const domain::DomainId& portfolioId);

// Trimmed; empty counts as absent.
std::optional<QString> trimmedOptional(const std::optional<QString>& text);
bool hasLineBreak(const QString& text);
// 1..120 UTF-16 code units after trimming, no carriage return or line feed.
bool validDisplayName(const QString& trimmed);

// An active portfolio row with that id.
bool portfolioExists(sqlite::Connection& connection, const domain::DomainId& portfolioId);

struct AuditEntry {
    domain::AuditActionKind action;
    const char* entityType;
    const char* operation;
};
// One audit_events row of actor "user" with the metadata {"operation": entry.operation}.
void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const AuditEntry& entry, const domain::DomainId& portfolioId,
                 const domain::DomainId& entityId, const domain::DomainId& correlationId,
                 const domain::Instant& occurredAt);

// A stored changes() count other than one.
bool changedExactlyOne(sqlite::Connection& connection);

// A properties row as stored.
using PropertyRow = PropertyScopeRow::Fields;
std::optional<PropertyRow> propertyRow(sqlite::Connection& connection,
                                       const domain::DomainId& portfolioId,
                                       const domain::DomainId& propertyId);
// With the details and version of its extension row, or the defaults without one.
domain::PropertyRecord propertyFromRow(sqlite::Connection& connection, const PropertyRow& row);
// The extension row's version, or 1 without one; nullopt: no extension row.
std::optional<int> propertyExtensionVersion(sqlite::Connection& connection,
                                            const domain::DomainId& propertyId);

// A property_groups row as stored.
using GroupRow = PropertyGroupScopeRow::Fields;
std::optional<GroupRow> groupRow(sqlite::Connection& connection,
                                 const domain::DomainId& portfolioId,
                                 const domain::DomainId& groupId);
struct GroupExtension {
    std::optional<QString> notes;
    int displayOrder = 0;
    int version = 1;
};
// Every group has one; a missing row is corrupt data ("group_extension_missing").
GroupExtension requiredGroupExtension(sqlite::Connection& connection, const QString& groupId);
domain::PropertyGroupRecord groupFromRow(sqlite::Connection& connection, const GroupRow& row);

// The group's memberships, current ones only unless `allPeriods`, in property id order.
QList<domain::PropertyGroupMembershipRecord> membershipRecords(sqlite::Connection& connection,
                                                               const domain::DomainId& portfolioId,
                                                               const domain::DomainId& groupId,
                                                               bool allPeriods);

bool groupPrecedes(const domain::PropertyGroupRecord& a, const domain::PropertyGroupRecord& b);
bool membershipPrecedes(const domain::PropertyGroupMembershipRecord& a,
                        const domain::PropertyGroupMembershipRecord& b);

}  // namespace corvel::data::property_scope
