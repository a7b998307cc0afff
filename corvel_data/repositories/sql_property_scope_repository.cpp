#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/repositories/property_scope_support.h"
#include "corvel_data/tables/property_scope_row.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>

namespace corvel::data {

using domain::DomainId;
using domain::PropertyCoverAssociationRecord;
using domain::PropertyRecord;
using domain::ScopeFailureKind;
using property_scope::AuditEntry;
using property_scope::need;
using property_scope::reject;
using property_scope::Step;

namespace {

constexpr char propertyInputInvalid[] = "property_input_invalid";
constexpr char propertyConflict[] = "property_conflict";
constexpr char coverConflict[] = "property_cover_conflict";
constexpr char coverVersionConflict[] = "property_cover_version_conflict";
constexpr char propertyStaleEdit[] = "stale_edit_reload_required";

bool propertyValidCurrency(const QString& code) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    return pattern.match(code).hasMatch();
}

bool propertyValidTimeZone(const QString& zone) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_]+(?:/[A-Za-z0-9_+.-]+)+")));
    return zone == u"UTC" || pattern.match(zone).hasMatch();
}

// The editable details of a listing, trimmed, as they are stored.
struct PropertyDetails {
    std::optional<QString> nickname;
    std::optional<QString> partialLocation;
    std::optional<domain::LocalDate> activeFrom;
    std::optional<domain::LocalDate> activeTo;
    std::optional<QString> notes;
    int displayOrder = 0;

    bool isValid() const {
        using property_scope::hasLineBreak;
        if (displayOrder < 0) {
            return false;
        }
        if (nickname && (nickname->size() > 80 || hasLineBreak(*nickname))) {
            return false;
        }
        if (partialLocation && (partialLocation->size() > 240 || hasLineBreak(*partialLocation))) {
            return false;
        }
        if (notes && notes->size() > 2000) {
            return false;
        }
        return !(activeFrom && activeTo && activeTo->isBefore(*activeFrom));
    }
};

template <typename Command>
PropertyDetails propertyDetailsOf(const Command& command) {
    using property_scope::trimmedOptional;
    return PropertyDetails{trimmedOptional(command.nickname),
                           trimmedOptional(command.partialLocation),
                           command.activeFrom,
                           command.activeTo,
                           trimmedOptional(command.notes),
                           command.displayOrder};
}

std::optional<QString> propertyDateText(const std::optional<domain::LocalDate>& date) {
    if (!date) {
        return std::nullopt;
    }
    return date->text();
}

void insertPropertyExtension(sqlite::Connection& connection, const DomainId& propertyId,
                             const DomainId& portfolioId, const PropertyDetails& details,
                             int version, const QString& stamp) {
    need(connection.run(
        "INSERT INTO property_lifecycle_extensions (property_id, portfolio_id, nickname, "
        "partial_location, active_from, active_to, notes, display_order, version, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        propertyId.text(), portfolioId.text(), details.nickname, details.partialLocation,
        propertyDateText(details.activeFrom), propertyDateText(details.activeTo), details.notes,
        details.displayOrder, version, stamp));
}

// The listing of the portfolio as stored now; a row that vanished inside the write is corrupt.
PropertyRecord propertyReadBack(sqlite::Connection& connection, const DomainId& portfolioId,
                                const DomainId& propertyId) {
    auto row = property_scope::propertyRow(connection, portfolioId, propertyId);
    if (!row) {
        property_scope::raiseCorrupt("property_read_back");
    }
    return property_scope::propertyFromRow(connection, *row);
}

std::optional<PropertyCoverAssociationRecord> coverRow(sqlite::Connection& connection,
                                                       const QByteArrayView sql,
                                                       const QString& first,
                                                       const std::optional<QString>& second) {
    auto statement =
        second ? need(connection.query(sql, first, *second)) : need(connection.query(sql, first));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    using property_scope::storedId;
    using property_scope::storedInstant;
    PropertyCoverAssociationRecord record{
        .property_id = storedId(statement.columnText(0)),
        .portfolio_id = storedId(statement.columnText(1)),
        .attachment_id = storedId(statement.columnText(2)),
        .display_label =
            statement.isNull(3) ? std::nullopt : std::optional(statement.columnText(3)),
        .version = static_cast<int>(statement.columnInt64(4)),
        .created_at = storedInstant(statement.columnText(5)),
        .updated_at = storedInstant(statement.columnText(6)),
    };
    statement.reset();
    return record;
}

constexpr char coverColumns[] =
    "SELECT property_id, portfolio_id, attachment_id, display_label, version, created_at, "
    "updated_at FROM property_cover_associations ";

std::optional<PropertyCoverAssociationRecord> coverOf(sqlite::Connection& connection,
                                                      const DomainId& portfolioId,
                                                      const DomainId& propertyId) {
    static const QByteArray sql =
        QByteArray(coverColumns) + "WHERE portfolio_id = ? AND property_id = ?";
    return coverRow(connection, sql, portfolioId.text(), propertyId.text());
}

}  // namespace

SqlPropertyScopeRepository::Result<PropertyRecord> SqlPropertyScopeRepository::propertyById(
    const DomainId& portfolioId, const DomainId& propertyId) const {
    return property_scope::runRead<PropertyRecord>([&]() -> Step<PropertyRecord> {
        auto row = property_scope::propertyRow(*connection_, portfolioId, propertyId);
        if (!row) {
            return reject(ScopeFailureKind::notFound, "property_not_found");
        }
        return property_scope::propertyFromRow(*connection_, *row);
    });
}

SqlPropertyScopeRepository::Result<QList<PropertyRecord>> SqlPropertyScopeRepository::properties(
    const DomainId& portfolioId, bool includeArchived) const {
    return property_scope::runRead<QList<PropertyRecord>>([&]() -> Step<QList<PropertyRecord>> {
        const QList<DomainId> ids = property_scope::storedIds(
            *connection_,
            includeArchived
                ? QByteArrayView("SELECT id FROM properties WHERE portfolio_id = ? ORDER BY id")
                : QByteArrayView("SELECT id FROM properties WHERE portfolio_id = ? AND "
                                 "archived_at IS NULL ORDER BY id"),
            portfolioId);
        QList<PropertyRecord> records;
        records.reserve(ids.size());
        for (const DomainId& id : ids) {
            records.append(propertyReadBack(*connection_, portfolioId, id));
        }
        return records;
    });
}

SqlPropertyScopeRepository::Result<std::optional<PropertyCoverAssociationRecord>>
SqlPropertyScopeRepository::coverAssociation(const DomainId& portfolioId,
                                             const DomainId& propertyId) const {
    using Value = std::optional<PropertyCoverAssociationRecord>;
    return property_scope::runRead<Value>(
        [&]() -> Step<Value> { return coverOf(*connection_, portfolioId, propertyId); });
}

SqlPropertyScopeRepository::Result<PropertyRecord> SqlPropertyScopeRepository::createProperty(
    const domain::CreatePropertyCommand& command) {
    const QString displayName = command.displayName.trimmed();
    const PropertyDetails details = propertyDetailsOf(command);
    if (!property_scope::validDisplayName(displayName) ||
        !propertyValidCurrency(command.currencyCode) ||
        !propertyValidTimeZone(command.timeZoneId) || !details.isValid()) {
        return domain::ScopeRejected<PropertyRecord>(
            property_scope::rejected(ScopeFailureKind::invalidInput, propertyInputInvalid));
    }
    return property_scope::runWrite<PropertyRecord>(
        *connection_, propertyConflict, [&]() -> Step<PropertyRecord> {
            if (!property_scope::portfolioExists(*connection_, command.portfolioId)) {
                return reject(ScopeFailureKind::notFound, "portfolio_not_found");
            }
            const DomainId id = idGenerator_->next();
            const QString stamp = property_scope::stampOf(command.time);
            property_scope::insertTyped(
                *connection_, PropertyScopeRowsCompanion::insert(
                                  id.text(), command.portfolioId.text(), displayName,
                                  command.currencyCode, command.timeZoneId, stamp, stamp));
            insertPropertyExtension(*connection_, id, command.portfolioId, details, 1, stamp);
            property_scope::appendAudit(
                *connection_, *idGenerator_,
                AuditEntry{domain::AuditActionKind::propertyCreated, "property", "property_create"},
                command.portfolioId, id, command.correlationId, command.time);
            return PropertyRecord{
                .id = id,
                .portfolio_id = command.portfolioId,
                .display_name = displayName,
                .currency_code = command.currencyCode,
                .time_zone_id = command.timeZoneId,
                .created_at = command.time,
                .updated_at = command.time,
                .nickname = details.nickname,
                .partial_location = details.partialLocation,
                .active_from = details.activeFrom,
                .active_to = details.activeTo,
                .notes = details.notes,
                .display_order = details.displayOrder,
                .version = 1,
            };
        });
}

SqlPropertyScopeRepository::Result<PropertyRecord> SqlPropertyScopeRepository::updateProperty(
    const domain::UpdatePropertyCommand& command) {
    const QString displayName = command.displayName.trimmed();
    const PropertyDetails details = propertyDetailsOf(command);
    if (!property_scope::validDisplayName(displayName) ||
        !propertyValidTimeZone(command.timeZoneId) || command.expectedVersion < 1 ||
        !details.isValid()) {
        return domain::ScopeRejected<PropertyRecord>(
            property_scope::rejected(ScopeFailureKind::invalidInput, propertyInputInvalid));
    }
    return property_scope::runWrite<PropertyRecord>(
        *connection_, propertyConflict, [&]() -> Step<PropertyRecord> {
            auto row =
                property_scope::propertyRow(*connection_, command.portfolioId, command.propertyId);
            if (!row) {
                return reject(ScopeFailureKind::notFound, "property_not_found");
            }
            if (row->archivedAt) {
                return reject(ScopeFailureKind::archived, "property_archived");
            }
            const std::optional<int> stored =
                property_scope::propertyExtensionVersion(*connection_, command.propertyId);
            const int current = stored.value_or(1);
            if (current != command.expectedVersion) {
                return reject(ScopeFailureKind::conflict, propertyStaleEdit);
            }
            const QString stamp = property_scope::stampOf(command.time);
            if (!stored) {
                insertPropertyExtension(*connection_, command.propertyId, command.portfolioId,
                                        details, current + 1, stamp);
            } else {
                need(connection_->run(
                    "UPDATE property_lifecycle_extensions SET nickname = ?, partial_location = ?, "
                    "active_from = ?, active_to = ?, notes = ?, display_order = ?, version = ?, "
                    "updated_at = ? WHERE property_id = ? AND portfolio_id = ? AND version = ?",
                    details.nickname, details.partialLocation, propertyDateText(details.activeFrom),
                    propertyDateText(details.activeTo), details.notes, details.displayOrder,
                    current + 1, stamp, command.propertyId.text(), command.portfolioId.text(),
                    current));
                if (!property_scope::changedExactlyOne(*connection_)) {
                    return reject(ScopeFailureKind::conflict, propertyStaleEdit);
                }
            }
            need(connection_->run(
                "UPDATE properties SET display_name = ?, time_zone_id = ?, updated_at = ? WHERE "
                "portfolio_id = ? AND id = ? AND archived_at IS NULL",
                displayName, command.timeZoneId, stamp, command.portfolioId.text(),
                command.propertyId.text()));
            if (!property_scope::changedExactlyOne(*connection_)) {
                property_scope::raiseCorrupt("property_update_cardinality");
            }
            property_scope::appendAudit(
                *connection_, *idGenerator_,
                AuditEntry{domain::AuditActionKind::propertyUpdated, "property", "property_update"},
                command.portfolioId, command.propertyId, command.correlationId, command.time);
            return propertyReadBack(*connection_, command.portfolioId, command.propertyId);
        });
}

SqlPropertyScopeRepository::Result<PropertyRecord> SqlPropertyScopeRepository::restoreProperty(
    const domain::EntityLifecycleCommand& command) {
    return property_scope::runWrite<PropertyRecord>(
        *connection_, nullptr, [&]() -> Step<PropertyRecord> {
            auto row =
                property_scope::propertyRow(*connection_, command.portfolioId, command.entityId);
            if (!row) {
                return reject(ScopeFailureKind::notFound, "property_not_found");
            }
            // Parsed instants, not texts: ".123Z" sorts after ".123456Z" as text.
            if (!(property_scope::storedInstant(row->createdAt) < command.time)) {
                return reject(ScopeFailureKind::invalidInput, "lifecycle_time_invalid");
            }
            if (!row->archivedAt) {
                return property_scope::propertyFromRow(*connection_, *row);
            }
            need(connection_->run(
                "UPDATE properties SET archived_at = NULL, updated_at = ? WHERE id = ?",
                property_scope::stampOf(command.time), command.entityId.text()));
            property_scope::appendAudit(*connection_, *idGenerator_,
                                        AuditEntry{domain::AuditActionKind::propertyRestored,
                                                   "property", "property_restore"},
                                        command.portfolioId, command.entityId,
                                        command.correlationId, command.time);
            return propertyReadBack(*connection_, command.portfolioId, command.entityId);
        });
}

SqlPropertyScopeRepository::Result<PropertyCoverAssociationRecord>
SqlPropertyScopeRepository::saveCoverAssociation(
    const domain::SavePropertyCoverAssociationCommand& command) {
    const QString label = command.displayLabel.trimmed();
    if (command.expectedCoverVersion < 0 || label.isEmpty() || label.size() > 120) {
        return domain::ScopeRejected<PropertyCoverAssociationRecord>(property_scope::rejected(
            ScopeFailureKind::invalidInput, "property_cover_input_invalid"));
    }
    return property_scope::runWrite<PropertyCoverAssociationRecord>(
        *connection_, coverConflict, [&]() -> Step<PropertyCoverAssociationRecord> {
            const auto current = coverOf(*connection_, command.portfolioId, command.propertyId);
            const int version = current ? current->version : 0;
            if (version != command.expectedCoverVersion) {
                return reject(ScopeFailureKind::conflict, coverVersionConflict);
            }
            const QString stamp = property_scope::stampOf(command.time);
            if (!current) {
                need(connection_->run(
                    "INSERT INTO property_cover_associations (property_id, portfolio_id, "
                    "attachment_id, display_label, version, created_at, updated_at) VALUES (?, ?, "
                    "?, ?, 1, ?, ?)",
                    command.propertyId.text(), command.portfolioId.text(),
                    command.attachmentId.text(), label, stamp, stamp));
            } else {
                need(connection_->run(
                    "UPDATE property_cover_associations SET attachment_id = ?, display_label = ?, "
                    "version = ?, updated_at = ? WHERE portfolio_id = ? AND property_id = ? AND "
                    "version = ?",
                    command.attachmentId.text(), label, command.expectedCoverVersion + 1, stamp,
                    command.portfolioId.text(), command.propertyId.text(),
                    command.expectedCoverVersion));
                if (!property_scope::changedExactlyOne(*connection_)) {
                    return reject(ScopeFailureKind::conflict, coverVersionConflict);
                }
            }
            property_scope::appendAudit(*connection_, *idGenerator_,
                                        AuditEntry{domain::AuditActionKind::propertyCoverChanged,
                                                   "property_cover", "property_cover_change"},
                                        command.portfolioId, command.propertyId,
                                        command.correlationId, command.time);
            static const QByteArray sql = QByteArray(coverColumns) + "WHERE property_id = ?";
            auto saved = coverRow(*connection_, sql, command.propertyId.text(), std::nullopt);
            if (!saved) {
                property_scope::raiseCorrupt("property_cover_read_back");
            }
            return std::move(*saved);
        });
}

SqlPropertyScopeRepository::Result<std::monostate>
SqlPropertyScopeRepository::removeCoverAssociation(
    const domain::RemovePropertyCoverAssociationCommand& command) {
    if (command.expectedCoverVersion < 1) {
        return domain::ScopeRejected<std::monostate>(property_scope::rejected(
            ScopeFailureKind::invalidInput, "property_cover_version_invalid"));
    }
    return property_scope::runWrite<std::monostate>(
        *connection_, coverConflict, [&]() -> Step<std::monostate> {
            need(connection_->run(
                "DELETE FROM property_cover_associations WHERE portfolio_id = ? AND property_id "
                "= ? AND version = ?",
                command.portfolioId.text(), command.propertyId.text(),
                command.expectedCoverVersion));
            if (!property_scope::changedExactlyOne(*connection_)) {
                return reject(ScopeFailureKind::conflict, coverVersionConflict);
            }
            property_scope::appendAudit(*connection_, *idGenerator_,
                                        AuditEntry{domain::AuditActionKind::propertyCoverRemoved,
                                                   "property_cover", "property_cover_remove"},
                                        command.portfolioId, command.propertyId,
                                        command.correlationId, command.time);
            return std::monostate();
        });
}

}  // namespace corvel::data
