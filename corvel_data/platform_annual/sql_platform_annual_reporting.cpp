#include "corvel_data/platform_annual/sql_platform_annual_reporting.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/platform_annual/sql_platform_annual_repository.h"

#include <QSet>

#include <exception>

namespace corvel::data {
namespace {

using base::JsonObject;

JsonObject reportingObjectAt(const JsonObject& object, const QString& key) {
    const base::JsonValue* value = object.find(key);
    return value != nullptr && value->toObject() != nullptr ? *value->toObject() : JsonObject{};
}

QStringList reportingTextsAt(const JsonObject& object, const QString& key) {
    QStringList texts;
    const base::JsonValue* value = object.find(key);
    if (value != nullptr && value->toArray() != nullptr) {
        for (const base::JsonValue& item : *value->toArray()) {
            if (const QString* text = item.toString()) {
                texts << *text;
            }
        }
    }
    return texts;
}

}  // namespace

std::expected<std::optional<JsonObject>, PersistenceError> SqlPlatformAnnualReporting::load(
    const QString& currency, const QString& portfolioId, const QStringList& propertyIds,
    int taxYear) const {
    using persistence_raise::need;
    if (propertyIds.isEmpty()) {
        return std::optional<JsonObject>();
    }
    sqlite::Connection& connection = repository_->gateway().database().connection();
    try {
        std::optional<sqlite::Transaction> own;
        if (!connection.inTransaction()) {
            own.emplace(need(connection.beginTransaction()));
        }
        auto latest = repository_->latest(portfolioId);
        if (!latest) {
            throw PersistenceException(std::move(latest.error()));
        }
        const QSet<QString> requested(propertyIds.begin(), propertyIds.end());
        QList<JsonObject> kept;
        for (const JsonObject& revision : *latest) {
            const JsonObject scope = reportingObjectAt(
                reportingObjectAt(revision, QStringLiteral("report")), QStringLiteral("scope"));
            if (scope.value(QStringLiteral("year")).toInteger() != taxYear) {
                continue;
            }
            const QStringList listings = reportingTextsAt(scope, QStringLiteral("property_ids"));
            const bool shared =
                std::any_of(listings.begin(), listings.end(),
                            [&](const QString& id) { return requested.contains(id); });
            if (shared) {
                kept.append(revision);
            }
        }

        QSet<QString> seen;
        QSet<QString> verified;
        for (const JsonObject& revision : kept) {
            const JsonObject report = reportingObjectAt(revision, QStringLiteral("report"));
            for (const PlatformAnnualCitedSource& source :
                 SqlPlatformAnnualRepository::sourcesOf(report)) {
                if (seen.contains(source.revisionId)) {
                    continue;
                }
                seen.insert(source.revisionId);
                if (repository_->verifyRetainedSource(portfolioId, source)) {
                    verified.insert(source.revisionId);
                }
            }
        }

        auto snapshot = repository_->rules().records->reportingSnapshot(
            repository_->gateway(), currency, portfolioId, propertyIds, kept, verified, taxYear);
        if (!snapshot) {
            throw PersistenceException(InternalPersistenceError(snapshot.error()));
        }
        if (own) {
            need(own->commit());
        }
        return std::optional<JsonObject>(std::move(*snapshot));
    } catch (const PersistenceException& failure) {
        return std::unexpected(failure.error());
    } catch (const std::exception& failure) {
        return std::unexpected(InternalPersistenceError(QString::fromUtf8(failure.what())));
    }
}

}  // namespace corvel::data
