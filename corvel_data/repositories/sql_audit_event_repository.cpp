#include "corvel_data/repositories/sql_audit_event_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

#include <QRegularExpression>

#include <expected>
#include <utility>

namespace corvel::data {

using domain::AuditEvent;
using domain::DomainId;
using domain::PersistenceRejected;
using domain::PersistenceResult;
using domain::PersistenceSuccess;
using domain::SafeAuditMetadata;

namespace {

// The metadata, or the reason code of the corrupt-metadata error.
std::expected<SafeAuditMetadata, QString> decodeMetadata(const QByteArray& json) {
    const auto read = base::readJson(json);
    const base::JsonObject* object = read ? read->toObject() : nullptr;
    if (object == nullptr) {
        return std::unexpected(QStringLiteral("audit_metadata_shape"));
    }
    QList<SafeAuditMetadata::Entry> entries;
    entries.reserve(object->size());
    for (const auto& [key, value] : object->members()) {
        const QString* text = value.toString();
        if (text == nullptr) {
            return std::unexpected(QStringLiteral("audit_metadata_value"));
        }
        entries.append({key, *text});
    }
    auto metadata = SafeAuditMetadata::tryCreate(entries);
    if (!metadata) {
        return std::unexpected(QStringLiteral("audit_metadata_policy"));
    }
    return std::move(*metadata);
}

std::expected<AuditEvent, PersistenceError> decodeEvent(const sqlite::Statement& row) {
    auto metadata = decodeMetadata(row.columnUtf8(8));
    if (!metadata) {
        return std::unexpected(PersistenceError(CorruptPortfolioMetadata(metadata.error())));
    }
    const auto id = DomainId::tryParse(row.columnText(0));
    const auto portfolioId = DomainId::tryParse(row.columnText(1));
    const auto occurredAt = readStoredInstant(row.columnText(2));
    const auto actor = domain::auditActorKindFromName(row.columnText(3));
    const auto action = domain::auditActionKindFromName(row.columnText(4));
    const auto entityId = DomainId::tryParse(row.columnText(6));
    const auto correlationId = DomainId::tryParse(row.columnText(7));
    if (!id || !portfolioId || !occurredAt || !actor || !action || !entityId || !correlationId) {
        return std::unexpected(InternalPersistenceError(QStringLiteral("audit_event_row")));
    }
    return AuditEvent(*id, *portfolioId, *occurredAt, *actor, *action, row.columnText(5), *entityId,
                      *correlationId, std::move(*metadata));
}

}  // namespace

std::expected<void, sqlite::SqliteError> insertAuditEventRow(sqlite::Connection& connection,
                                                             const AuditEvent& event) {
    base::JsonObject metadata;
    for (const auto& [key, value] : event.metadata().entries()) {
        metadata.insert(key, base::JsonValue(value));
    }
    const QByteArray metadataJson = base::writeCompactJson(base::JsonValue(std::move(metadata)));
    return connection.run(
        "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
        "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        event.id().text(), event.portfolioId().text(), canonicalInstant(event.occurredAt()),
        domain::auditActorKindName(event.actorKind()),
        domain::auditActionKindName(event.actionKind()), event.entityType(),
        event.entityId().text(), event.correlationId().text(), sqlite::Utf8Text{metadataJson});
}

PersistenceResult<std::monostate> SqlAuditEventRepository::append(const AuditEvent& event) const {
    static const QRegularExpression entityType(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,39}")));
    if (!entityType.match(event.entityType()).hasMatch()) {
        return PersistenceRejected<std::monostate>(persistence_failures::auditEventInvalid());
    }
    auto inserted = insertAuditEventRow(*connection_, event);
    if (!inserted) {
        return PersistenceRejected<std::monostate>(classifyPersistenceFailure(inserted.error()));
    }
    return PersistenceSuccess<std::monostate>(std::monostate());
}

PersistenceResult<QList<AuditEvent>> SqlAuditEventRepository::forCorrelation(
    const DomainId& correlationId) const {
    using Result = PersistenceResult<QList<AuditEvent>>;
    // In time order, then id: the order key, because stored instants of three and six
    // fraction digits do not sort in time order as text.
    static const QByteArray sql =
        QStringLiteral(
            "SELECT id, portfolio_id, occurred_at, actor_kind, action_kind, entity_type, "
            "entity_id, correlation_id, metadata_json FROM audit_events WHERE correlation_id = ? "
            "ORDER BY %1, id")
            .arg(schema_text::instantOrderKey(QStringLiteral("occurred_at")))
            .toUtf8();
    auto statement = connection_->query(sql, correlationId.text());
    if (!statement) {
        return PersistenceRejected<QList<AuditEvent>>(
            classifyPersistenceFailure(statement.error()));
    }
    QList<AuditEvent> events;
    std::optional<PersistenceError> failure;
    auto done = statement->forEach([&](const sqlite::Statement& row) {
        auto event = decodeEvent(row);
        if (!event) {
            failure = std::move(event.error());
            return false;
        }
        events.append(std::move(*event));
        return true;
    });
    if (!done) {
        return PersistenceRejected<QList<AuditEvent>>(classifyPersistenceFailure(done.error()));
    }
    if (failure) {
        return PersistenceRejected<QList<AuditEvent>>(classifyPersistenceFailure(*failure));
    }
    return Result(PersistenceSuccess<QList<AuditEvent>>(std::move(events)));
}

}  // namespace corvel::data
