#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/income/income_row_mappers.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::data::income_repository {

using domain::DomainId;
using domain::IncomeInput;
using domain::IncomeTransactionRecord;
using domain::Instant;
using domain::LocalDate;

namespace {

constexpr std::int64_t supportMicrosecondsPerDay = 86'400'000'000;

std::optional<QString> supportIdText(const std::optional<DomainId>& id) {
    if (!id) {
        return std::nullopt;
    }
    return id->text();
}

template <typename E>
std::optional<QString> supportEnumText(const std::optional<E>& value) {
    if (!value) {
        return std::nullopt;
    }
    return base::enumText(*value);
}

bool supportMatches(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

// The rows a projection query selects, each mapped in the query's order.
template <typename Record, typename Map>
QList<Record> supportMapRows(sqlite::Statement& statement, Map&& map) {
    std::vector<Record> records;
    need(statement.forEach([&](const sqlite::Statement& row) {
        records.push_back(mapped(map(currentResultRow(row))));
    }));
    return listOf(records);
}

}  // namespace

QString hashText(const QString& text) {
    return base::Sha256::hexDigest(text.toUtf8());
}

QString hashJson(const base::JsonObject& object) {
    return base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(object)));
}

Instant calendarDate(const LocalDate& date) {
    auto instant = Instant::parse(date.text() + QStringLiteral("T00:00:00Z"));
    if (!instant) {
        throw domain::ArgumentError(QStringLiteral("date"), instant.error().message(), date.text());
    }
    return *instant;
}

LocalDate addDays(const LocalDate& date, std::int64_t days) {
    const Instant moved = Instant::fromMicrosecondsSinceEpoch(
        calendarDate(date).microsecondsSinceEpoch() + days * supportMicrosecondsPerDay);
    return LocalDate::parse(moved.toCanonicalText().left(10)).value();
}

std::int64_t daysBetween(const LocalDate& from, const LocalDate& to) {
    return (calendarDate(to).microsecondsSinceEpoch() -
            calendarDate(from).microsecondsSinceEpoch()) /
           supportMicrosecondsPerDay;
}

IncomeDateBounds dateBounds(QList<LocalDate> dates, const std::optional<LocalDate>& extraDate,
                            const std::optional<LocalDate>& endDate) {
    if (extraDate) {
        dates.append(*extraDate);
    }
    if (endDate) {
        dates.append(*endDate);
    }
    if (dates.isEmpty()) {
        throw domain::ArgumentError(QStringLiteral("dates"),
                                    QStringLiteral("Income edit requires at least one dated "
                                                   "record."));
    }
    const LocalDate least = *std::min_element(dates.cbegin(), dates.cend());
    const LocalDate greatest = *std::max_element(dates.cbegin(), dates.cend());
    if (endDate && *endDate == greatest) {
        return IncomeDateBounds{least, *endDate};
    }
    return IncomeDateBounds{least, addDays(greatest, 1)};
}

Step<std::optional<IncomeOperationReceipt>> operationReceipt(sqlite::Connection& connection,
                                                             const DomainId& portfolioId,
                                                             const DomainId& idempotencyKey) {
    auto statement = need(connection.query(
        "SELECT portfolio_id, manual_entry_group_id, operation_kind, preview_fingerprint FROM "
        "income_operation_receipts WHERE idempotency_key_hash = ?",
        hashText(idempotencyKey.text())));
    std::optional<IncomeOperationReceipt> receipt;
    bool foreign = false;
    int rows = 0;
    need(statement.forEach([&](const sqlite::Statement& row) {
        ++rows;
        if (row.columnText(0) != portfolioId.text()) {
            foreign = true;
            return;
        }
        auto groupId = DomainId::tryParse(row.columnText(1));
        if (!groupId) {
            raiseInternal("income_receipt_group_id");
        }
        receipt = IncomeOperationReceipt{*groupId, row.columnText(2), row.columnText(3)};
    }));
    if (rows > 1) {
        raiseCorrupt("income_operation_receipt_cardinality");
    }
    if (foreign) {
        return reject(IncomeFailureKind::conflict,
                      income_codes::incomeOperationIdempotencyConflict);
    }
    return receipt;
}

void insertOperationReceipt(sqlite::Connection& connection, const DomainId& correlationId,
                            const DomainId& groupId, const Instant& createdAt,
                            const QString& operationKind, const DomainId& portfolioId,
                            const QString& previewFingerprint, const DomainId& idempotencyKey,
                            std::int64_t resultRevision) {
    need(connection.run(
        "INSERT INTO income_operation_receipts (idempotency_key_hash, portfolio_id, "
        "manual_entry_group_id, operation_kind, preview_fingerprint, result_revision, "
        "correlation_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        hashText(idempotencyKey.text()), portfolioId.text(), groupId.text(), operationKind,
        previewFingerprint, resultRevision, correlationId.text(), canonicalInstant(createdAt)));
}

void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const IncomeAuditEntry& entry) {
    QList<domain::SafeAuditMetadata::Entry> entries{
        {QStringLiteral("operation"), entry.operation},
        {QStringLiteral("record_count"), QString::number(entry.recordCount)},
    };
    entries.append(entry.metadata);
    const auto metadata = domain::SafeAuditMetadata::tryCreate(entries);
    if (!metadata) {
        // The operations and their extra keys are fixed: a programming error, and it rolls back.
        raiseInternal("income_audit_metadata_invalid");
    }
    need(insertAuditEventRow(
        connection,
        domain::AuditEvent(ids.next(), entry.portfolioId, entry.occurredAt,
                           domain::AuditActorKind::application, entry.actionKind, entry.entityType,
                           entry.entityId, entry.correlationId, std::move(*metadata))));
}

bool validCurrency(const QString& code) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    return supportMatches(pattern, code);
}

bool validOptionalLength(const std::optional<QString>& text, qsizetype maximum) {
    return !text || (!text->isEmpty() && text->size() <= maximum);
}

bool validSourceIdentity(const std::optional<QString>& sourceKey,
                         const std::optional<QString>& sourceFingerprint,
                         const std::optional<QString>& importLinkKey) {
    static const QRegularExpression fingerprint(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return validOptionalLength(sourceKey, 240) && validOptionalLength(importLinkKey, 240) &&
           (!sourceFingerprint || supportMatches(fingerprint, *sourceFingerprint));
}

bool validTreatment(const QString& treatmentId) {
    static const QStringList treatments{
        QStringLiteral("platform_fee"),
        QStringLiteral("internal_transfer"),
        QStringLiteral("noncash_excluded"),
        QStringLiteral("pass_through_liability"),
        QStringLiteral("security_deposit_liability"),
        QStringLiteral("owner_contribution"),
        QStringLiteral("qualifying_rental_income"),
        QStringLiteral("net_rental_payout"),
        QStringLiteral("unknown_review_required"),
    };
    return treatments.contains(treatmentId);
}

bool validIncome(const IncomeInput& input) {
    const QString netPayout = QStringLiteral("net_rental_payout");
    if (!validCurrency(input.currencyCode)) {
        return false;
    }
    if (const auto& breakdown = input.payoutBreakdown) {
        if (!breakdown->valid() || !breakdown->estimated() ||
            breakdown->payoutMinor != input.amountMinor ||
            breakdown->currency != input.currencyCode || input.treatmentId != netPayout ||
            input.entryKind != domain::IncomeEntryKind::standard) {
            return false;
        }
    }
    if (!validSourceIdentity(input.sourceKey, input.sourceFingerprint, input.importLinkKey)) {
        return false;
    }
    if (input.entryKind == domain::IncomeEntryKind::standard) {
        if (input.adjustsTransactionId) {
            return false;
        }
    } else if (!input.adjustsTransactionId || input.duplicatedFromTransactionId) {
        return false;
    }
    if (input.notes && input.notes->size() > 2000) {
        return false;
    }
    if (!validTreatment(input.treatmentId) ||
        (input.treatmentId == netPayout &&
         input.componentKind != domain::IncomeComponentKind::other)) {
        return false;
    }
    if (input.manualSourceSubtype && input.sourceKind != domain::RecordSourceKind::manual) {
        return false;
    }
    if (!validOptionalLength(input.sourceLabel, 80) ||
        !validOptionalLength(input.externalReference, 160) ||
        !validOptionalLength(input.referenceLabel, 160)) {
        return false;
    }
    return !input.servicePeriod || input.servicePeriod->endExclusive().has_value();
}

bool validNightlyMetadata(const domain::NightlyValueInput& value) {
    using domain::NightlyProvenanceState;
    if (value.provenanceState == NightlyProvenanceState::deterministicallyDerived) {
        return value.amountMinor.has_value() && value.calculationVersion &&
               !value.calculationVersion->isEmpty() && value.remainderPolicy &&
               !value.remainderPolicy->isEmpty() && value.remainderRank &&
               *value.remainderRank >= 0;
    }
    if (value.calculationVersion || value.remainderPolicy || value.remainderRank) {
        return false;
    }
    const bool unavailable = value.provenanceState == NightlyProvenanceState::incompleteUnavailable;
    return value.amountMinor.has_value() != unavailable;
}

bool activeProperty(sqlite::Connection& connection, const DomainId& portfolioId,
                    const DomainId& propertyId, const QString& currencyCode) {
    const auto count = need(connection.scalar<std::int64_t>(
        "SELECT count(*) FROM properties WHERE portfolio_id = ? AND id = ? AND currency_code = ? "
        "AND archived_at IS NULL",
        portfolioId.text(), propertyId.text(), currencyCode));
    return count.value_or(0) == 1;
}

std::optional<IncomeTransactionRecord> duplicateIncome(sqlite::Connection& connection,
                                                       const DomainId& portfolioId,
                                                       const IncomeInput& input) {
    if (!input.sourceKey && !input.sourceFingerprint) {
        return std::nullopt;
    }
    static const QByteArray sql =
        incomeProjection() +
        "WHERE i.portfolio_id = ? AND i.source_kind = ? AND ((? IS NOT NULL AND i.source_key = "
        "?) OR (? IS NOT NULL AND i.source_fingerprint = ?))";
    auto statement = need(
        connection.query(sql, portfolioId.text(), base::enumText(input.sourceKind), input.sourceKey,
                         input.sourceKey, input.sourceFingerprint, input.sourceFingerprint));
    const QList<IncomeTransactionRecord> found = incomes(statement);
    if (found.size() > 1) {
        raiseCorrupt("income_source_identity_cardinality");
    }
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found.first();
}

DomainId insertIncome(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                      const DomainId& correlationId, const IncomeInput& input,
                      const QString& timestamp, const DomainId& portfolioId,
                      const DomainId& propertyId, const std::optional<DomainId>& stayId) {
    const DomainId id = ids.next();
    std::optional<QString> serviceStart;
    std::optional<QString> serviceEnd;
    if (input.servicePeriod) {
        serviceStart = input.servicePeriod->start().text();
        if (input.servicePeriod->endExclusive()) {
            serviceEnd = input.servicePeriod->endExclusive()->text();
        }
    }
    need(connection.run(
        "INSERT INTO income_transactions (id, portfolio_id, property_id, stay_id, "
        "transaction_date, service_start_date, service_end_date, amount_minor, currency_code, "
        "component_kind, source_kind, source_key, source_fingerprint, import_link_key, "
        "review_state, created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, NULL)",
        id.text(), portfolioId.text(), propertyId.text(), supportIdText(stayId),
        input.transactionDate.text(), serviceStart, serviceEnd, input.amountMinor,
        input.currencyCode, base::enumText(input.componentKind), base::enumText(input.sourceKind),
        input.sourceKey, input.sourceFingerprint, input.importLinkKey,
        base::enumText(input.reviewState), timestamp, timestamp));
    need(connection.run(
        "INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, entry_kind, "
        "adjusts_transaction_id, duplicated_from_transaction_id, financial_treatment_id, "
        "manual_source_kind, request_id, manual_entry_group_id, source_label, "
        "external_reference, audit_correlation_id, notes, reference_label, authority_revision, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
        id.text(), portfolioId.text(), base::enumText(input.entryKind),
        supportIdText(input.adjustsTransactionId), supportIdText(input.duplicatedFromTransactionId),
        input.treatmentId, supportEnumText(input.manualSourceSubtype),
        supportIdText(input.requestId), supportIdText(input.manualEntryGroupId), input.sourceLabel,
        input.externalReference, correlationId.text(), input.notes, input.referenceLabel,
        timestamp));
    if (input.bookingMetadata) {
        need(connection.run(
            "UPDATE income_record_extensions SET booking_metadata_json = ? WHERE "
            "income_transaction_id = ?",
            sqlite::Utf8Text{
                base::writeCompactJson(base::JsonValue(input.bookingMetadata->toJson()))},
            id.text()));
    }
    if (const auto& breakdown = input.payoutBreakdown) {
        const auto platforms = need(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM property_listing_platforms WHERE id = ? AND property_id = ? AND "
            "portfolio_id = ? AND archived_at IS NULL",
            supportIdText(breakdown->platformId), propertyId.text(), portfolioId.text()));
        if (platforms.value_or(0) != 1) {
            raiseInternal("income_fee_platform_scope");
        }
        need(connection.run(
            "UPDATE income_record_extensions SET payout_breakdown_json = ? WHERE "
            "income_transaction_id = ?",
            sqlite::Utf8Text{base::writeCompactJson(base::JsonValue(breakdown->toJson()))},
            id.text()));
        if (input.rememberFeeRate) {
            need(connection.run(
                "INSERT INTO income_fee_preferences (portfolio_id, property_id, platform_id, "
                "booked_from, rate_percent, updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT "
                "(portfolio_id, property_id, platform_id, booked_from) DO UPDATE SET "
                "rate_percent = excluded.rate_percent, updated_at = excluded.updated_at",
                portfolioId.text(), propertyId.text(), breakdown->platformId->text(),
                breakdown->bookingDate, breakdown->ratePercent, timestamp));
        }
    }
    return id;
}

void insertNightly(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                   const DomainId& stayId, const DomainId& propertyId, const QString& currencyCode,
                   const domain::NightlyValueInput& value, const QString& timestamp) {
    std::optional<std::int64_t> rank;
    if (value.remainderRank) {
        rank = *value.remainderRank;
    }
    need(connection.run(
        "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
        "currency_code, provenance_state, provenance_version, calculation_version, "
        "remainder_policy, remainder_rank, source_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)",
        ids.next().text(), stayId.text(), propertyId.text(), value.localDate.text(),
        value.amountMinor, currencyCode, base::enumText(value.provenanceState),
        value.provenanceVersion, value.calculationVersion, value.remainderPolicy, rank,
        value.sourceKey, timestamp));
}

const QByteArray& stayProjection() {
    static const QByteArray sql =
        QByteArray("SELECT ") + stayProjectionColumns + QByteArray(stayProjectionFrom);
    return sql;
}

const QByteArray& incomeProjection() {
    static const QByteArray sql =
        QByteArray("SELECT ") + incomeProjectionColumns + QByteArray(incomeProjectionFrom);
    return sql;
}

QList<domain::StayRecord> stays(sqlite::Statement& statement) {
    return supportMapRows<domain::StayRecord>(statement, stayFromQuery);
}

QList<IncomeTransactionRecord> incomes(sqlite::Statement& statement) {
    return supportMapRows<IncomeTransactionRecord>(statement, incomeFromQuery);
}

std::optional<domain::StayRecord> stay(sqlite::Connection& connection, const DomainId& portfolioId,
                                       const DomainId& stayId) {
    static const QByteArray sql = stayProjection() + "WHERE s.portfolio_id = ? AND s.id = ?";
    auto statement = need(connection.query(sql, portfolioId.text(), stayId.text()));
    const QList<domain::StayRecord> found = stays(statement);
    if (found.size() > 1) {
        raiseCorrupt("stay_id_cardinality");
    }
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found.first();
}

std::optional<IncomeTransactionRecord> incomeById(sqlite::Connection& connection,
                                                  const DomainId& portfolioId,
                                                  const DomainId& incomeId) {
    static const QByteArray sql = incomeProjection() + "WHERE i.portfolio_id = ? AND i.id = ?";
    auto statement = need(connection.query(sql, portfolioId.text(), incomeId.text()));
    const QList<IncomeTransactionRecord> found = incomes(statement);
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found.first();
}

domain::StayBundleRecord bundleFor(sqlite::Connection& connection, const domain::StayRecord& stay) {
    auto nightlyStatement = need(
        connection.query("SELECT * FROM stay_nightly_values WHERE stay_id = ? ORDER BY local_date, "
                         "provenance_version, id",
                         stay.id.text()));
    QList<domain::StayNightlyValueRecord> nightly =
        supportMapRows<domain::StayNightlyValueRecord>(nightlyStatement, nightlyFromQuery);
    static const QByteArray incomeSql =
        incomeProjection() + "WHERE i.stay_id = ? ORDER BY i.transaction_date, i.id";
    auto incomeStatement = need(connection.query(incomeSql, stay.id.text()));
    return domain::StayBundleRecord{stay, std::move(nightly), incomes(incomeStatement)};
}

QList<IncomeTransactionRecord> incomeForGroup(sqlite::Connection& connection,
                                              const DomainId& portfolioId,
                                              const DomainId& groupId) {
    static const QByteArray sql =
        incomeProjection() +
        "WHERE x.portfolio_id = ? AND x.manual_entry_group_id = ? ORDER BY i.transaction_date, "
        "i.id";
    auto statement = need(connection.query(sql, portfolioId.text(), groupId.text()));
    return incomes(statement);
}

namespace {

QByteArray supportBreakdownList(QList<QByteArray> texts) {
    std::sort(texts.begin(), texts.end());
    base::JsonArray array;
    for (const QByteArray& text : texts) {
        array.append(base::JsonValue(QString::fromUtf8(text)));
    }
    return base::writeCompactJson(base::JsonValue(std::move(array)));
}

}  // namespace

bool samePayoutBreakdowns(const QList<IncomeTransactionRecord>& stored,
                          const QList<IncomeInput>& inputs) {
    QList<QByteArray> storedTexts;
    for (const IncomeTransactionRecord& record : stored) {
        if (record.payoutBreakdown) {
            storedTexts.append(
                base::writeCompactJson(base::JsonValue(record.payoutBreakdown->toJson())));
        }
    }
    QList<QByteArray> inputTexts;
    for (const IncomeInput& input : inputs) {
        if (input.payoutBreakdown) {
            inputTexts.append(
                base::writeCompactJson(base::JsonValue(input.payoutBreakdown->toJson())));
        }
    }
    return supportBreakdownList(std::move(storedTexts)) ==
           supportBreakdownList(std::move(inputTexts));
}

bool sameFingerprint(const std::optional<QString>& stored, const std::optional<QString>& given) {
    return stored && given && *stored == *given;
}

}  // namespace corvel::data::income_repository
