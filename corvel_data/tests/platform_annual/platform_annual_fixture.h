#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/platform_annual/sql_platform_annual_repository.h"
#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <memory>

namespace corvel::data::testing {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

inline JsonObject annualObject(const JsonObject& object, const char* key) {
    const JsonValue value = object.value(QString::fromLatin1(key));
    return value.toObject() ? *value.toObject() : JsonObject{};
}

inline QString annualText(const JsonObject& object, const char* key) {
    const JsonValue value = object.value(QString::fromLatin1(key));
    return value.toString() ? *value.toString() : QString();
}

inline JsonArray annualArray(const JsonObject& object, const char* key) {
    const JsonValue value = object.value(QString::fromLatin1(key));
    return value.toArray() ? *value.toArray() : JsonArray{};
}

inline QStringList annualTexts(const JsonObject& object, const char* key) {
    QStringList texts;
    const JsonValue value = object.value(QString::fromLatin1(key));
    if (value.toArray()) {
        for (const JsonValue& item : *value.toArray()) {
            texts << (item.toString() ? *item.toString() : QString());
        }
    }
    return texts;
}

// Stored document bytes as real files under one folder, the token being the relative path.
class FileDocumentByteSource : public DocumentByteSource {
public:
    explicit FileDocumentByteSource(QString root) : root_(std::move(root)) {}
    Inspection inspect(const QString& token, const QString&, std::int64_t) const override {
        ++inspections;
        QFile file(QDir(root_).filePath(token));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        return {true, base::Sha256::hexDigest(bytes), bytes.size()};
    }

    mutable int inspections = 0;

private:
    QString root_;
};

// The saved-revision reader: schema 1 with the members every writer writes.
class TestRevisionReader : public PlatformAnnualPayloadReader {
public:
    std::expected<JsonObject, QString> read(const JsonObject& payload) const override {
        if (payload.value(QStringLiteral("schema_version")).toInteger() != 1) {
            return std::unexpected(QStringLiteral("Unsupported platform annual revision"));
        }
        for (const char* key : {"report", "operation_id", "request_fingerprint", "action", "state",
                                "saved_at", "controlled_metrics", "included_revisions"}) {
            if (!payload.contains(QString::fromLatin1(key))) {
                return std::unexpected(QStringLiteral("Invalid platform annual revision"));
            }
        }
        return payload;
    }
};

inline bool annualIsActive(const JsonObject& revision) {
    return annualText(revision, "state") == QStringLiteral("active");
}

// Scope relations as the write policy defines them.
class TestScopeRules : public PlatformAnnualScopeRules {
public:
    bool overlaps(const JsonObject& a, const JsonObject& b) const override {
        const auto same = [&](const char* key) {
            return a.value(QString::fromLatin1(key)) == b.value(QString::fromLatin1(key));
        };
        if (!same("portfolio_id") || !same("platform_key") || !same("year")) {
            return false;
        }
        const JsonValue accountA = a.value(QStringLiteral("account_key"));
        const JsonValue accountB = b.value(QStringLiteral("account_key"));
        if (!accountA.isNull() && !accountB.isNull() && accountA != accountB) {
            return false;
        }
        const QStringList listings = annualTexts(b, "property_ids");
        for (const QString& listing : annualTexts(a, "property_ids")) {
            if (listings.contains(listing)) {
                return true;
            }
        }
        return false;
    }
    bool sameControlScope(const JsonObject& a, const JsonObject& b) const override {
        auto sortedA = annualTexts(a, "property_ids");
        auto sortedB = annualTexts(b, "property_ids");
        sortedA.sort();
        sortedB.sort();
        for (const char* key :
             {"portfolio_id", "platform_key", "account_key", "year", "currency"}) {
            if (a.value(QString::fromLatin1(key)) != b.value(QString::fromLatin1(key))) {
                return false;
            }
        }
        return sortedA == sortedB;
    }
    bool canCorrectProperty(const JsonObject& revision) const override {
        const JsonObject scope = annualObject(annualObject(revision, "report"), "scope");
        return annualIsActive(revision) && annualTexts(revision, "controlled_metrics").isEmpty() &&
               annualTexts(scope, "property_ids").size() > 1;
    }
};

// The comparison counts the portfolio's recorded income rows; its fingerprint names the report
// and that count, so that recording income makes an earlier comparison stale.
class TestRecordCalculator : public PlatformAnnualRecordCalculator {
public:
    std::expected<JsonObject, QString> compare(PortfolioPersistenceGateway& gateway,
                                               const JsonObject& report) const override {
        const QString portfolio = annualText(annualObject(report, "scope"), "portfolio_id");
        auto count = gateway.database().connection().scalar<std::int64_t>(
            "SELECT count(*) FROM income_transactions WHERE portfolio_id = ?", portfolio);
        if (!count) {
            return std::unexpected(QStringLiteral("platform_annual_records_unavailable"));
        }
        const std::int64_t records = count->value_or(0);
        JsonObject stripped = report;
        stripped.remove(QStringLiteral("revision"));
        const QString fingerprint =
            base::Sha256::hexDigest(base::writeCompactJson(stripped) + QByteArray::number(records));
        return JsonObject{{QStringLiteral("fingerprint"), fingerprint},
                          {QStringLiteral("records"), records}};
    }
    std::expected<JsonObject, QString> reportingSnapshot(
        PortfolioPersistenceGateway& gateway, const QString& currency, const QString& portfolioId,
        const QStringList& propertyIds, const QList<JsonObject>& revisions,
        const QSet<QString>& verified, int taxYear) const override {
        auto count = gateway.database().connection().scalar<std::int64_t>(
            "SELECT count(*) FROM income_transactions WHERE portfolio_id = ?", portfolioId);
        if (!count) {
            return std::unexpected(QStringLiteral("platform_annual_records_unavailable"));
        }
        if (taxYear < 1900 || taxYear > 9998) {
            return std::unexpected(QStringLiteral("platform_annual_reporting_year"));
        }
        JsonArray reports;
        for (const JsonObject& revision : revisions) {
            reports << JsonValue(annualText(annualObject(revision, "report"), "id"));
        }
        QStringList verifiedIds(verified.begin(), verified.end());
        verifiedIds.sort();
        JsonArray verifiedArray;
        for (const QString& id : verifiedIds) {
            verifiedArray << JsonValue(id);
        }
        JsonArray listings;
        for (const QString& id : propertyIds) {
            listings << JsonValue(id);
        }
        return JsonObject{{QStringLiteral("currency"), currency},
                          {QStringLiteral("year"), taxYear},
                          {QStringLiteral("property_ids"), listings},
                          {QStringLiteral("records"), count->value_or(0)},
                          {QStringLiteral("reports"), reports},
                          {QStringLiteral("verified"), verifiedArray}};
    }
};

// The write policy's rules that these stores lean on: a sound history, replay or
// operationConflict by request fingerprint, staleRevision, staleComparison, cited documents among
// the verified ones, the state from the action.
class TestWritePolicy : public PlatformAnnualWritePolicy {
public:
    std::expected<PlatformAnnualWriteDecision, QString> evaluate(
        const std::optional<JsonObject>& comparison, const QList<JsonObject>& history,
        const domain::Instant& now, const PlatformAnnualWriteRequest& request,
        const QSet<QString>& verified) const override {
        using Failure = PlatformAnnualWriteFailure;
        QSet<QString> operations;
        QMap<QString, qint64> numbers;
        std::optional<domain::Instant> newest;
        for (const JsonObject& revision : history) {
            const JsonObject report = annualObject(revision, "report");
            const QString id = annualText(report, "id");
            const qint64 number = report.value(QStringLiteral("revision")).toInteger().value_or(0);
            if (number != numbers.value(id) + 1 ||
                operations.contains(annualText(revision, "operation_id"))) {
                return std::unexpected(QStringLiteral("platform_annual_history_invalid"));
            }
            numbers[id] = number;
            operations.insert(annualText(revision, "operation_id"));
            const auto at = domain::Instant::parse(annualText(revision, "saved_at"));
            if (at && (!newest || *at > *newest)) {
                newest = *at;
            }
        }
        for (const JsonObject& revision : history) {
            if (annualText(revision, "operation_id") == request.operationId()) {
                if (annualText(revision, "request_fingerprint") == request.fingerprint()) {
                    return PlatformAnnualWriteDecision::accepted(revision, true);
                }
                return PlatformAnnualWriteDecision::rejected(Failure::operationConflict);
            }
        }
        const JsonObject report = request.report();
        const QString reportId = annualText(report, "id");
        const qint64 current = numbers.value(reportId);
        const JsonObject& object = request.fingerprintObject();
        if (object.value(QStringLiteral("expected_revision")).toInteger() != current ||
            report.value(QStringLiteral("revision")).toInteger() != current + 1) {
            return PlatformAnnualWriteDecision::rejected(Failure::staleRevision);
        }
        if (newest && now < *newest) {
            return std::unexpected(QStringLiteral("platform_annual_timestamp_invalid"));
        }
        const QString action = request.action();
        const bool lifecycle =
            action == QStringLiteral("archive") || action == QStringLiteral("reverse");
        const QString requestComparison = annualText(object, "comparison_fingerprint");
        if (!lifecycle) {
            if (!comparison || annualText(*comparison, "fingerprint") != requestComparison) {
                return PlatformAnnualWriteDecision::rejected(Failure::staleComparison);
            }
            for (const auto& source : SqlPlatformAnnualRepository::sourcesOf(report)) {
                if (!verified.contains(source.revisionId)) {
                    return PlatformAnnualWriteDecision::rejected(Failure::sourceUnavailable);
                }
            }
        }
        const QString state = action == QStringLiteral("archive")   ? QStringLiteral("archived")
                              : action == QStringLiteral("reverse") ? QStringLiteral("reversed")
                                                                    : QStringLiteral("active");
        return PlatformAnnualWriteDecision::accepted(
            JsonObject{
                {QStringLiteral("schema_version"), 1},
                {QStringLiteral("report"), report},
                {QStringLiteral("operation_id"), request.operationId()},
                {QStringLiteral("request_fingerprint"), request.fingerprint()},
                {QStringLiteral("action"), action},
                {QStringLiteral("state"), state},
                {QStringLiteral("saved_at"), now.toCanonicalText()},
                {QStringLiteral("comparison_fingerprint"), requestComparison},
                {QStringLiteral("request_comparison_fingerprint"), requestComparison},
                {QStringLiteral("included_revisions"), JsonObject{}},
                {QStringLiteral("comparison"), JsonObject{}},
                {QStringLiteral("controlled_metrics"),
                 object.value(QStringLiteral("controlled_metrics"))},
                {QStringLiteral("explanation"), object.value(QStringLiteral("explanation"))}},
            false);
    }
};

inline PlatformAnnualRules testAnnualRules() {
    return {std::make_shared<TestRevisionReader>(), std::make_shared<TestWritePolicy>(),
            std::make_shared<TestRecordCalculator>(), std::make_shared<TestScopeRules>()};
}

// A workspace with listings, statement documents as real files and a repository over them.
class PlatformAnnualTest : public DocumentRepositoryTest {
protected:
    void SetUp() override {
        DocumentRepositoryTest::SetUp();
        QDir().mkpath(pathOf(QStringLiteral("files/documents")));
        bytes = std::make_shared<FileDocumentByteSource>(pathOf(QStringLiteral("files")));
        repository = std::make_unique<SqlPlatformAnnualRepository>(
            *gateway, bytes, holdIds, testAnnualRules(),
            [this](const QString& table) { notified << table; });
        first = listing(QStringLiteral("Harbour flat")).id.text();
        second = listing(QStringLiteral("Garden house")).id.text();
    }

    void TearDown() override {
        repository.reset();
        DocumentRepositoryTest::TearDown();
    }

    QString filePath(const QString& token) const {
        return pathOf(QStringLiteral("files/") + token);
    }

    void writeFile(const QString& token, const QByteArray& bytes) const {
        QFile file(filePath(token));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) < 0) {
            throw std::runtime_error("cannot write a document file");
        }
    }

    // A statement document whose bytes are a real file; a draft stays pending and staged.
    PlatformAnnualCitedSource document(const QByteArray& bytes, bool draft = false) {
        auto command = initialCommand(QStringLiteral("upload:") + newId().text(), draft);
        if (draft) {
            command.revision.idempotencyKey =
                QStringLiteral("document-draft:") + command.attachmentId.text();
        }
        command.revision.sourceHash = base::Sha256::hexDigest(bytes);
        command.revision.sourceByteCount = bytes.size();
        writeFile(*command.revision.sourceToken, bytes);
        const auto made = committed(command);
        return {made.metadata.fields().id.text(), command.revision.revisionId.text(),
                command.revision.sourceHash};
    }

    JsonObject report(const QString& id, qint64 revision, const QStringList& listings,
                      const QList<PlatformAnnualCitedSource>& sources,
                      const QString& portfolioId = {}) const {
        JsonArray propertyIds;
        for (const QString& listingId : listings) {
            propertyIds << JsonValue(listingId);
        }
        JsonArray cited;
        for (const auto& source : sources) {
            cited << JsonValue(JsonObject{{QStringLiteral("attachment_id"), source.attachmentId},
                                          {QStringLiteral("revision_id"), source.revisionId},
                                          {QStringLiteral("fingerprint"), source.fingerprint}});
        }
        return JsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("scope"),
             JsonObject{{QStringLiteral("portfolio_id"),
                         portfolioId.isEmpty() ? portfolio.text() : portfolioId},
                        {QStringLiteral("platform_key"), QStringLiteral("airbnb")},
                        {QStringLiteral("account_key"), JsonValue()},
                        {QStringLiteral("property_ids"), propertyIds},
                        {QStringLiteral("year"), 2025},
                        {QStringLiteral("currency"), QStringLiteral("EUR")},
                        {QStringLiteral("date_basis"), QStringLiteral("recordDate")}}},
            {QStringLiteral("sources"), cited},
            {QStringLiteral("figures"), JsonObject{{QStringLiteral("gross"), 120000}}}};
    }

    // A request against the report's current comparison.
    PlatformAnnualWriteRequest request(const QString& operationId, const QString& action,
                                       const JsonObject& report, const QStringList& metrics = {},
                                       const QString& explanation = {}) {
        const auto compared = repository->compare(report);
        JsonArray controlled;
        for (const QString& metric : metrics) {
            controlled << JsonValue(metric);
        }
        return PlatformAnnualWriteRequest(
            JsonObject{{QStringLiteral("contract"), QStringLiteral("platform-annual-write/1")},
                       {QStringLiteral("operation_id"), operationId},
                       {QStringLiteral("expected_revision"),
                        report.value(QStringLiteral("revision")).toInteger().value_or(1) - 1},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("report"), report},
                       {QStringLiteral("confirmed"), true},
                       {QStringLiteral("comparison_fingerprint"),
                        compared ? annualText(*compared, "fingerprint") : QString()},
                       {QStringLiteral("controlled_metrics"), controlled},
                       {QStringLiteral("explanation"), explanation}});
    }

    static domain::Instant at(const char* text) { return scopeInstant(text); }

    domain::DomainIdGenerator holdIds;
    std::shared_ptr<FileDocumentByteSource> bytes;
    std::unique_ptr<SqlPlatformAnnualRepository> repository;
    QStringList notified;
    QString first;
    QString second;
};

}  // namespace corvel::data::testing
