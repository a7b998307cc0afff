#include "corvel_data/platform_annual/platform_annual_snapshot_integrity.h"

#include "corvel_data/platform_annual/platform_annual_rules.h"
#include "corvel_data/platform_annual/sql_platform_annual_repository.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/instant.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <exception>
#include <optional>

namespace corvel::data {
namespace {

using base::JsonObject;
using base::JsonValue;

struct IntegrityViolation {};

void integrityRequire(bool holds) {
    if (!holds) {
        throw IntegrityViolation{};
    }
}

template <typename T>
T integrityNeed(std::expected<T, sqlite::SqliteError> done) {
    integrityRequire(done.has_value());
    return std::move(*done);
}

JsonObject integrityObject(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    integrityRequire(value != nullptr && value->toObject() != nullptr);
    return *value->toObject();
}

QString integrityText(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    integrityRequire(value != nullptr && value->toString() != nullptr);
    return *value->toString();
}

QStringList integrityTexts(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(QString::fromLatin1(key));
    integrityRequire(value != nullptr && value->toArray() != nullptr);
    QStringList texts;
    for (const JsonValue& item : *value->toArray()) {
        integrityRequire(item.toString() != nullptr);
        texts << *item.toString();
    }
    return texts;
}

QSet<QString> integritySet(const QStringList& texts) {
    return {texts.begin(), texts.end()};
}

QByteArray integrityJson(const JsonValue& value) {
    return base::writeCompactJson(value);
}

// The report's JSON text with its revision number left out.
QByteArray integrityReportBody(JsonObject report) {
    report.remove(QStringLiteral("revision"));
    return integrityJson(report);
}

std::int64_t integrityCount(sqlite::Connection& connection, QByteArrayView sql,
                            const auto&... values) {
    const auto count = integrityNeed(connection.scalar<std::int64_t>(sql, values...));
    return count.value_or(0);
}

struct IntegrityRevision {
    JsonObject payload;
    JsonObject report;
    JsonObject scope;
    QString portfolioId;
    QString state;
    std::int64_t savedAtMicroseconds = 0;
    QStringList metrics;
    QSet<QString> includedRecords;
};

void integrityCheckTransition(const IntegrityRevision& now, const IntegrityRevision& previous,
                              const QString& action, const PlatformAnnualScopeRules& scopes) {
    integrityRequire(now.savedAtMicroseconds >= previous.savedAtMicroseconds);
    const bool previousActive = previous.state == QStringLiteral("active");
    const bool sameScope = scopes.sameControlScope(now.scope, previous.scope);
    const bool sameBody = integrityReportBody(now.report) == integrityReportBody(previous.report);
    const bool sameMetrics = integritySet(now.metrics) == integritySet(previous.metrics);
    if (action == QStringLiteral("save")) {
        integrityRequire(sameScope && previousActive);
    } else if (action == QStringLiteral("archive") || action == QStringLiteral("reverse")) {
        integrityRequire(sameScope && sameBody && sameMetrics && previousActive);
        for (const char* key : {"comparison_fingerprint", "comparison", "included_revisions"}) {
            integrityRequire(integrityJson(now.payload.value(QString::fromLatin1(key))) ==
                             integrityJson(previous.payload.value(QString::fromLatin1(key))));
        }
    } else if (action == QStringLiteral("restore")) {
        integrityRequire(sameScope && sameBody && sameMetrics && !previousActive);
    } else if (action == QStringLiteral("correctProperty")) {
        integrityRequire(scopes.canCorrectProperty(previous.payload));
        integrityRequire(now.metrics.isEmpty());
        integrityRequire(!integrityText(now.payload, "explanation").trimmed().isEmpty());
        const QStringList listings = integrityTexts(now.scope, "property_ids");
        integrityRequire(listings.size() == 1 &&
                         integrityTexts(previous.scope, "property_ids").contains(listings[0]));
        JsonObject corrected = previous.report;
        JsonObject scope = previous.scope;
        scope.insert(QStringLiteral("property_ids"), base::JsonArray{JsonValue(listings[0])});
        corrected.insert(QStringLiteral("scope"), scope);
        integrityRequire(integrityReportBody(corrected) == integrityReportBody(now.report));
    } else {
        integrityRequire(false);
    }
}

void integrityCheckSources(sqlite::Connection& connection, const IntegrityRevision& revision,
                           const QString& reportId, std::int64_t number) {
    const auto sources = SqlPlatformAnnualRepository::sourcesOf(revision.report);
    const QString& portfolio = revision.portfolioId;
    integrityRequire(integrityCount(connection,
                                    "SELECT count(*) FROM platform_annual_sources WHERE "
                                    "portfolio_id = ? AND report_id = ? AND revision = ?",
                                    portfolio, reportId, number) == sources.size());
    for (const PlatformAnnualCitedSource& source : sources) {
        integrityRequire(
            integrityCount(connection,
                           "SELECT count(*) FROM platform_annual_sources WHERE portfolio_id = ? "
                           "AND report_id = ? AND revision = ? AND attachment_id = ? AND "
                           "attachment_revision_id = ? AND fingerprint = ?",
                           portfolio, reportId, number, source.attachmentId, source.revisionId,
                           source.fingerprint) == 1);
        integrityRequire(
            integrityCount(
                connection,
                "SELECT count(*) FROM attachment_revisions r JOIN attachment_metadata m ON "
                "m.id = r.attachment_id AND m.portfolio_id = r.portfolio_id WHERE r.id = ? AND "
                "r.attachment_id = ? AND r.portfolio_id = ? AND r.lifecycle IN ('finalized', "
                "'archived') AND m.storage_lifecycle IN ('finalized', 'archived') AND "
                "m.finalized_at IS NOT NULL AND ? = CASE WHEN r.source_token IS NULL THEN "
                "r.normalized_hash ELSE r.source_hash END",
                source.revisionId, source.attachmentId, portfolio, source.fingerprint) == 1);
        integrityRequire(integrityCount(connection,
                                        "SELECT count(*) FROM attachment_retention_holds WHERE "
                                        "attachment_id = ? AND portfolio_id = ? AND kind = "
                                        "'review' AND state = 'active' AND holder_id = ?",
                                        source.attachmentId, portfolio, reportId) == 1);
        integrityRequire(integrityCount(connection,
                                        "SELECT count(*) FROM attachment_owner_links WHERE "
                                        "attachment_id = ? AND portfolio_id = ? AND owner_kind = "
                                        "'statement' AND state = 'active' AND owner_id = ?",
                                        source.attachmentId, portfolio, reportId) == 1);
    }
}

bool integrityCompete(const IntegrityRevision& a, const IntegrityRevision& b,
                      const PlatformAnnualScopeRules& scopes) {
    if (scopes.overlaps(a.scope, b.scope)) {
        return true;
    }
    for (const char* key : {"portfolio_id", "platform_key", "year"}) {
        if (a.scope.value(QString::fromLatin1(key)) != b.scope.value(QString::fromLatin1(key))) {
            return false;
        }
    }
    return a.includedRecords.intersects(b.includedRecords);
}

void integrityCheck(sqlite::Connection& connection, const PlatformAnnualPayloadReader& reader,
                    const PlatformAnnualScopeRules& scopes) {
    QMap<QString, std::pair<std::int64_t, IntegrityRevision>> latest;
    QSet<QString> operations;
    std::int64_t sourceRows = 0;

    auto statement = integrityNeed(connection.prepare(
        "SELECT portfolio_id, report_id, revision, operation_id, payload_json FROM "
        "platform_annual_revisions ORDER BY report_id, revision"));
    for (;;) {
        if (integrityNeed(statement.step()) != sqlite::StepResult::Row) {
            break;
        }
        const QString portfolioId = statement.columnText(0);
        const QString reportId = statement.columnText(1);
        const std::int64_t number = statement.columnInt64(2);
        const QString operationId = statement.columnText(3);
        const auto parsed = base::readJson(statement.columnUtf8(4));
        integrityRequire(parsed.has_value() && parsed->isObject());
        const auto decoded = reader.read(*parsed->toObject());
        integrityRequire(decoded.has_value());

        IntegrityRevision revision;
        revision.payload = *decoded;
        revision.report = integrityObject(revision.payload, "report");
        revision.scope = integrityObject(revision.report, "scope");
        revision.portfolioId = portfolioId;
        revision.state = integrityText(revision.payload, "state");
        const auto savedAt = domain::Instant::parse(integrityText(revision.payload, "saved_at"));
        integrityRequire(savedAt.has_value());
        revision.savedAtMicroseconds = savedAt->microsecondsSinceEpoch();
        revision.metrics = integrityTexts(revision.payload, "controlled_metrics");
        const JsonObject included = integrityObject(revision.payload, "included_revisions");
        const QStringList includedKeys = included.keys();
        revision.includedRecords = integritySet(includedKeys);

        integrityRequire(integrityText(revision.scope, "portfolio_id") == portfolioId);
        integrityRequire(integrityText(revision.report, "id") == reportId);
        integrityRequire(revision.report.value(QStringLiteral("revision")).toInteger() == number);
        integrityRequire(integrityText(revision.payload, "operation_id") == operationId);
        integrityRequire(!operations.contains(operationId));
        operations.insert(operationId);

        const auto previous = latest.constFind(reportId);
        const std::int64_t previousNumber = previous == latest.cend() ? 0 : previous->first;
        integrityRequire(number == previousNumber + 1);
        const QString action = integrityText(revision.payload, "action");
        if (previous == latest.cend()) {
            integrityRequire(action == QStringLiteral("save"));
        } else {
            integrityCheckTransition(revision, previous->second, action, scopes);
        }

        for (const QString& listing : integrityTexts(revision.scope, "property_ids")) {
            integrityRequire(integrityCount(connection,
                                            "SELECT count(*) FROM properties WHERE id = ? AND "
                                            "portfolio_id = ?",
                                            listing, portfolioId) == 1);
        }
        for (const QString& record : includedKeys) {
            integrityRequire(integrityCount(connection,
                                            "SELECT count(*) FROM income_transactions WHERE id = "
                                            "? AND portfolio_id = ?",
                                            record, portfolioId) == 1);
        }
        integrityCheckSources(connection, revision, reportId, number);

        sourceRows += SqlPlatformAnnualRepository::sourcesOf(revision.report).size();
        latest.insert(reportId, {number, std::move(revision)});
    }

    integrityRequire(integrityCount(connection, "SELECT count(*) FROM platform_annual_sources") ==
                     sourceRows);

    QList<const IntegrityRevision*> controlling;
    for (const auto& [number, revision] : latest) {
        if (revision.state == QStringLiteral("active") && !revision.metrics.isEmpty()) {
            controlling.append(&revision);
        }
    }
    for (qsizetype i = 0; i < controlling.size(); ++i) {
        for (qsizetype j = i + 1; j < controlling.size(); ++j) {
            if (integrityCompete(*controlling[i], *controlling[j], scopes)) {
                integrityRequire(!integritySet(controlling[i]->metrics)
                                      .intersects(integritySet(controlling[j]->metrics)));
            }
        }
    }
}

}  // namespace

std::expected<void, QString> requirePlatformAnnualSnapshotIntegrity(
    sqlite::Connection& connection, const PlatformAnnualPayloadReader& reader,
    const PlatformAnnualScopeRules& scopes) {
    try {
        integrityCheck(connection, reader, scopes);
        return {};
    } catch (...) {
        return std::unexpected(QStringLiteral("platform_annual_snapshot_relationship_invalid"));
    }
}

}  // namespace corvel::data
