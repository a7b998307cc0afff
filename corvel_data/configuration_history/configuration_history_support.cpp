#include "corvel_data/configuration_history/configuration_history_support.h"

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>

#include <variant>

namespace corvel::data::configuration_history {

namespace {

// The SQLite error inside whatever was raised, when it is one.
std::optional<sqlite::SqliteError> raisedSqliteError(std::exception_ptr raised) {
    try {
        std::rethrow_exception(raised);
    } catch (const PersistenceException& exception) {
        if (const auto* error = std::get_if<sqlite::SqliteError>(&exception.error())) {
            return *error;
        }
    } catch (const sqlite::SqliteError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

ConfigurationHistoryFailure failureOf(std::exception_ptr raised) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const ConfigurationRuleViolation& violation) {
            return ConfigurationHistoryFailure(
                violation.kind(), violation.code(),
                violation.kind() == ConfigurationHistoryFailureKind::conflict);
        } catch (...) {
        }
        const domain::PersistenceFailure classified = classifyPersistenceFailure(raised);
        const auto sqlite = raisedSqliteError(raised);
        if (sqlite && sqlite->primaryCode() == 19) {
            return ConfigurationHistoryFailure(ConfigurationHistoryFailureKind::conflict,
                                               QStringLiteral("configuration_constraint_conflict"),
                                               true, classified);
        }
        return ConfigurationHistoryFailure(ConfigurationHistoryFailureKind::persistence,
                                           classified.code(), classified.retryable(), classified);
    } catch (...) {
        // Building the failure itself failed (out of memory): still nothing escapes.
        const auto& internal = persistence_failures::internalFailure();
        return ConfigurationHistoryFailure(ConfigurationHistoryFailureKind::persistence,
                                           internal.code(), internal.retryable(), internal);
    }
}

domain::Instant instant(const QString& stored) {
    auto parsed = readStoredInstant(stored);
    if (!parsed) {
        persistence_raise::raiseInternal("configuration_instant_invalid");
    }
    return *parsed;
}

std::optional<domain::Instant> nullableInstant(const std::optional<QString>& stored) {
    if (!stored) {
        return std::nullopt;
    }
    return instant(*stored);
}

domain::DomainId storedId(const QString& stored) {
    auto parsed = domain::DomainId::tryParse(stored);
    if (!parsed) {
        persistence_raise::raiseInternal("configuration_id_invalid");
    }
    return std::move(*parsed);
}

bool isStableId(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9._-]{1,79}")));
    return pattern.match(text).hasMatch();
}

void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const QString& actionKind, const domain::ConfigurationMutationContext& context,
                 const domain::DomainId& entityId, const QString& entityType) {
    const QByteArray metadata = base::writeCompactJson(base::JsonValue(base::JsonObject{
        {QStringLiteral("operation"), base::JsonValue(actionKind)},
        {QStringLiteral("result"), base::JsonValue(QStringLiteral("succeeded"))},
    }));
    need(connection.run(
        "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
        "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, 'user', ?, ?, ?, "
        "?, ?)",
        ids.next().text(), context.portfolioId().text(), canonicalInstant(context.occurredAt()),
        actionKind, entityType, entityId.text(), context.auditCorrelationId().text(),
        sqlite::Utf8Text{metadata}));
}

}  // namespace corvel::data::configuration_history
