#include "corvel_data/income/sql_income_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/income_row_mappers.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QSet>

namespace corvel::data {

using domain::CommitStayBundleCommand;
using domain::DomainId;
using domain::StayBundleRecord;
using domain::StayRecord;

namespace {

std::optional<IncomeFailure> stayBundleInvalid(
    const char* code = income_codes::stayBundleInputInvalid,
    IncomeFailureKind kind = IncomeFailureKind::invalidInput) {
    return incomeFailure(kind, code);
}

// The nightly values of a complete breakdown: exactly one per night of the stay, each with an
// amount, together adding up to the accommodation amount.
bool stayBundleNightsCoverStay(const CommitStayBundleCommand& command) {
    using income_repository::daysBetween;
    const auto& stay = command.stay;
    const std::int64_t nights = daysBetween(stay.checkInDate, stay.checkOutDate);
    if (command.nightlyValues.size() != nights) {
        return false;
    }
    QSet<QString> dates;
    std::int64_t sum = 0;
    for (const domain::NightlyValueInput& value : command.nightlyValues) {
        const std::int64_t offset = daysBetween(stay.checkInDate, value.localDate);
        if (offset < 0 || offset >= nights || dates.contains(value.localDate.text())) {
            return false;
        }
        dates.insert(value.localDate.text());
        if (!value.amountMinor ||
            value.provenanceState == domain::NightlyProvenanceState::incompleteUnavailable ||
            __builtin_add_overflow(sum, *value.amountMinor, &sum)) {
            return false;
        }
    }
    return sum == stay.accommodationAmountMinor;
}

// The first broken rule of the command, decided before anything is read.
std::optional<IncomeFailure> stayBundleRefusal(const CommitStayBundleCommand& command) {
    using income_repository::validOptionalLength;
    const auto& stay = command.stay;
    if (auto refused = command.suggestedLifecycleRefusal()) {
        return refused;
    }
    if (!stay.checkOutDate.isAfter(stay.checkInDate) || stay.accommodationAmountMinor < 0 ||
        !income_repository::validCurrency(stay.currencyCode) ||
        !income_repository::validSourceIdentity(stay.sourceKey, stay.sourceFingerprint,
                                                stay.importLinkKey) ||
        (stay.notes && stay.notes->size() > 2000) ||
        !validOptionalLength(stay.referenceLabel, 160) ||
        (stay.manualSourceSubtype && stay.sourceKind != domain::RecordSourceKind::manual) ||
        !validOptionalLength(stay.sourceLabel, 80) ||
        !validOptionalLength(stay.externalReference, 160)) {
        return stayBundleInvalid();
    }
    for (const domain::IncomeInput& income : command.incomeLines) {
        if (!income_repository::validIncome(income)) {
            return stayBundleInvalid();
        }
    }
    for (const domain::IncomeInput& income : command.incomeLines) {
        if (income.currencyCode != stay.currencyCode) {
            return stayBundleInvalid();
        }
    }
    for (const domain::IncomeInput& income : command.incomeLines) {
        if (income.manualEntryGroupId != stay.manualEntryGroupId) {
            return stayBundleInvalid();
        }
    }
    int accommodations = 0;
    for (const domain::IncomeInput& income : command.incomeLines) {
        if (income.componentKind != domain::IncomeComponentKind::accommodation) {
            continue;
        }
        if (++accommodations > 1 || income.amountMinor != stay.accommodationAmountMinor) {
            return stayBundleInvalid(income_codes::accommodationComponentMismatch);
        }
    }
    for (const domain::NightlyValueInput& value : command.nightlyValues) {
        if (value.provenanceVersion.isEmpty() || value.provenanceVersion.size() > 80 ||
            value.provenanceVersion != command.activeNightlyVersion ||
            !income_repository::validNightlyMetadata(value)) {
            return stayBundleInvalid(income_codes::nightlyProvenanceInvalid);
        }
    }
    if (command.nightlyBreakdownState == domain::NightlyBreakdownState::complete) {
        if (!command.activeNightlyVersion) {
            return stayBundleInvalid(income_codes::nightlyVersionRequired,
                                     IncomeFailureKind::nightlyCoverage);
        }
        if (!stayBundleNightsCoverStay(command)) {
            return stayBundleInvalid(income_codes::nightlyCoverageOrSumInvalid,
                                     IncomeFailureKind::nightlyCoverage);
        }
    }
    return std::nullopt;
}

// What a stored use of the request id answers: nothing (a new request), the stored bundle (the
// same request again) or a conflict.
income_repository::Step<std::optional<StayBundleRecord>> stayRequestRetry(
    sqlite::Connection& connection, const CommitStayBundleCommand& command) {
    using Found = std::optional<StayBundleRecord>;
    const auto& stay = command.stay;
    if (!stay.requestId) {
        return Found();
    }
    const auto usedByIncome = income_repository::need(connection.scalar<std::int64_t>(
        "SELECT 1 FROM income_record_extensions x JOIN income_transactions i ON i.id = "
        "x.income_transaction_id WHERE x.portfolio_id = ? AND x.request_id = ?",
        stay.portfolioId.text(), stay.requestId->text()));
    if (usedByIncome) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::manualRequestIdentityConflict);
    }
    static const QByteArray sql =
        income_repository::stayProjection() + "WHERE x.portfolio_id = ? AND x.request_id = ?";
    auto statement = income_repository::need(
        connection.query(sql, stay.portfolioId.text(), stay.requestId->text()));
    const QList<StayRecord> found = income_repository::stays(statement);
    if (found.isEmpty()) {
        return Found();
    }
    if (found.size() > 1) {
        income_repository::raiseCorrupt("stay_request_cardinality");
    }
    const StayRecord& stored = found.first();
    // Manual stays carry no fingerprint: the request id and group are what identify a repeat.
    if (stored.manualEntryGroupId != stay.manualEntryGroupId ||
        stored.sourceFingerprint != stay.sourceFingerprint) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::manualRequestIdentityConflict);
    }
    StayBundleRecord bundle = income_repository::bundleFor(connection, stored);
    if (!income_repository::samePayoutBreakdowns(bundle.incomeTransactions, command.incomeLines)) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::incomeEstimateRetryChanged);
    }
    return Found(std::move(bundle));
}

// A stored stay of the same source: the same one only when both fingerprints are present and
// equal. A key reused without that proof is a conflict, never a repeat: a new stay that
// happens to share a reference must not be answered with another stay's bundle.
income_repository::Step<std::optional<StayBundleRecord>> duplicateStay(
    sqlite::Connection& connection, const domain::StayInput& stay) {
    using Found = std::optional<StayBundleRecord>;
    if (!stay.sourceKey && !stay.sourceFingerprint) {
        return Found();
    }
    static const QByteArray sql =
        income_repository::stayProjection() +
        "WHERE s.portfolio_id = ? AND s.source_kind = ? AND ((? IS NOT NULL AND s.source_key = "
        "?) OR (? IS NOT NULL AND s.source_fingerprint = ?))";
    auto statement = income_repository::need(connection.query(
        sql, stay.portfolioId.text(), base::enumText(stay.sourceKind), stay.sourceKey,
        stay.sourceKey, stay.sourceFingerprint, stay.sourceFingerprint));
    const QList<StayRecord> found = income_repository::stays(statement);
    if (found.isEmpty()) {
        return Found();
    }
    if (found.size() > 1) {
        income_repository::raiseCorrupt("stay_source_identity_cardinality");
    }
    if (!income_repository::sameFingerprint(found.first().sourceFingerprint,
                                            stay.sourceFingerprint)) {
        return income_repository::reject(IncomeFailureKind::conflict,
                                         income_codes::staySourceIdentityConflict);
    }
    return Found(income_repository::bundleFor(connection, found.first()));
}

DomainId insertStay(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                    const CommitStayBundleCommand& command, const QString& timestamp) {
    const auto& stay = command.stay;
    const DomainId id = ids.next();
    // Always staged: the table refuses a stay inserted complete.
    income_repository::need(connection.run(
        "INSERT INTO stays (id, portfolio_id, property_id, check_in_date, check_out_date, "
        "accommodation_amount_minor, currency_code, source_kind, source_key, source_fingerprint, "
        "import_link_key, review_state, nightly_breakdown_state, active_nightly_version, "
        "created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "'incomplete', NULL, ?, ?, NULL)",
        id.text(), stay.portfolioId.text(), stay.propertyId.text(), stay.checkInDate.text(),
        stay.checkOutDate.text(), stay.accommodationAmountMinor, stay.currencyCode,
        base::enumText(stay.sourceKind), stay.sourceKey, stay.sourceFingerprint, stay.importLinkKey,
        base::enumText(stay.reviewState), timestamp, timestamp));
    std::optional<QString> subtype;
    if (stay.manualSourceSubtype) {
        subtype = base::enumText(*stay.manualSourceSubtype);
    }
    std::optional<QString> requestId;
    if (stay.requestId) {
        requestId = stay.requestId->text();
    }
    std::optional<QString> groupId;
    if (stay.manualEntryGroupId) {
        groupId = stay.manualEntryGroupId->text();
    }
    income_repository::need(connection.run(
        "INSERT INTO stay_record_extensions (stay_id, portfolio_id, lifecycle_state, "
        "manual_source_kind, request_id, manual_entry_group_id, source_label, "
        "external_reference, audit_correlation_id, notes, reference_label, authority_revision, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
        id.text(), stay.portfolioId.text(), base::enumText(stay.lifecycle), subtype, requestId,
        groupId, stay.sourceLabel, stay.externalReference, command.auditCorrelationId.text(),
        stay.notes, stay.referenceLabel, timestamp));
    if (stay.bookingMetadata) {
        income_repository::need(connection.run(
            "UPDATE stay_record_extensions SET booking_metadata_json = ? WHERE stay_id = ?",
            sqlite::Utf8Text{
                base::writeCompactJson(base::JsonValue(stay.bookingMetadata->toJson()))},
            id.text()));
    }
    return id;
}

}  // namespace

SqlIncomeRepository::Result<StayBundleRecord> SqlIncomeRepository::commitStayBundle(
    const CommitStayBundleCommand& command) {
    return income_repository::guarded<StayBundleRecord>(
        [&]() -> income_repository::Step<StayBundleRecord> {
            if (auto refused = stayBundleRefusal(command)) {
                return std::unexpected(std::move(*refused));
            }
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<StayBundleRecord>(
                connection, [&]() -> income_repository::Step<StayBundleRecord> {
                    const auto& stay = command.stay;
                    auto repeated = stayRequestRetry(connection, command);
                    if (!repeated) {
                        return std::unexpected(std::move(repeated.error()));
                    }
                    if (*repeated) {
                        return std::move(**repeated);
                    }
                    auto sameSource = duplicateStay(connection, stay);
                    if (!sameSource) {
                        return std::unexpected(std::move(sameSource.error()));
                    }
                    if (*sameSource) {
                        return std::move(**sameSource);
                    }
                    if (!income_repository::activeProperty(connection, stay.portfolioId,
                                                           stay.propertyId, stay.currencyCode)) {
                        return income_repository::reject(IncomeFailureKind::notFound,
                                                         income_codes::stayPropertyNotFound);
                    }

                    const QString timestamp = canonicalInstant(command.occurredAt);
                    const DomainId stayId =
                        insertStay(connection, *idGenerator_, command, timestamp);
                    for (const domain::NightlyValueInput& value : command.nightlyValues) {
                        income_repository::insertNightly(connection, *idGenerator_, stayId,
                                                         stay.propertyId, stay.currencyCode, value,
                                                         timestamp);
                    }
                    for (const domain::IncomeInput& income : command.incomeLines) {
                        income_repository::insertIncome(
                            connection, *idGenerator_, command.auditCorrelationId, income,
                            timestamp, stay.portfolioId, stay.propertyId,
                            income.belongsToStay ? std::optional(stayId) : std::nullopt);
                    }
                    income_repository::need(connection.run(
                        "UPDATE stays SET nightly_breakdown_state = ?, active_nightly_version = ?, "
                        "updated_at = ? WHERE id = ?",
                        base::enumText(command.nightlyBreakdownState), command.activeNightlyVersion,
                        timestamp, stayId.text()));
                    if (connection.changes() != 1) {
                        income_repository::raiseCorrupt("stay_finalize_cardinality");
                    }

                    QList<std::pair<QString, QString>> metadata;
                    if (stay.suggestedLifecycle) {
                        metadata.append({QStringLiteral("overlap_restore_lifecycle"),
                                         base::enumText(*stay.suggestedLifecycle)});
                    }
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::stayBundleCommitted,
                            .correlationId = command.auditCorrelationId,
                            .entityId = stayId,
                            .entityType = QStringLiteral("stay"),
                            .occurredAt = command.occurredAt,
                            .operation = QStringLiteral("stay_bundle_commit"),
                            .portfolioId = stay.portfolioId,
                            .recordCount =
                                command.nightlyValues.size() + command.incomeLines.size() + 1,
                            .metadata = std::move(metadata),
                        });

                    const auto stored =
                        income_repository::stay(connection, stay.portfolioId, stayId);
                    if (!stored) {
                        income_repository::raiseCorrupt("stay_read_back");
                    }
                    return income_repository::bundleFor(connection, *stored);
                });
        });
}

}  // namespace corvel::data
