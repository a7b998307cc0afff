#include "corvel_data/income/sql_income_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/core/domain_id_generator.h"

namespace corvel::data {

using domain::DomainId;
using domain::IncomeBookingMetadata;
using domain::IncomePayoutBreakdown;
using domain::IncomeTransactionRecord;

namespace {

using income_repository::need;
using income_repository::reject;
using income_repository::Step;

// The active Airbnb platforms of the listing.
QList<DomainId> confirmationAirbnbPlatforms(sqlite::Connection& connection,
                                            const DomainId& portfolioId,
                                            const DomainId& propertyId) {
    auto statement = need(connection.query(
        "SELECT id FROM property_listing_platforms WHERE portfolio_id = ? AND property_id = ? AND "
        "platform_key = 'airbnb' AND archived_at IS NULL",
        portfolioId.text(), propertyId.text()));
    QList<DomainId> ids;
    need(statement.forEach([&](const sqlite::Statement& row) {
        auto id = DomainId::tryParse(row.columnText(0));
        if (!id) {
            income_repository::raiseInternal("income_platform_id");
        }
        ids.append(*id);
    }));
    return ids;
}

// Stored fields win; the given ones only fill what is absent. None when nothing is known.
std::optional<IncomeBookingMetadata> confirmationMergedMetadata(
    const std::optional<IncomeBookingMetadata>& stored,
    const std::optional<IncomeBookingMetadata>& given) {
    const auto pick = [&](auto field) -> std::optional<QString> {
        if (stored && ((*stored).*field)()) {
            return ((*stored).*field)();
        }
        if (given) {
            return ((*given).*field)();
        }
        return std::nullopt;
    };
    auto bookedOn = pick(&IncomeBookingMetadata::bookedOn);
    auto checkIn = pick(&IncomeBookingMetadata::checkIn);
    auto checkOut = pick(&IncomeBookingMetadata::checkOut);
    auto reference = pick(&IncomeBookingMetadata::payoutReference);
    if (!bookedOn && !checkIn && !checkOut && !reference) {
        return std::nullopt;
    }
    auto merged = IncomeBookingMetadata::create(std::move(bookedOn), std::move(checkIn),
                                                std::move(checkOut), std::move(reference));
    if (!merged) {
        // Each field already passed the same checks on its own side.
        income_repository::raiseInternal("income_booking_metadata_merge");
    }
    return std::move(*merged);
}

}  // namespace

SqlIncomeRepository::Result<IncomeTransactionRecord> SqlIncomeRepository::confirmImportedBreakdown(
    const DomainId& portfolioId, const DomainId& incomeId, std::int64_t expectedRevision,
    std::int64_t documentedGrossMinor, std::int64_t documentedFeeMinor,
    const DomainId& importBatchId, const QString& importRowFingerprint,
    const std::optional<IncomeBookingMetadata>& bookingMetadata,
    const std::optional<QString>& externalReference, const DomainId& correlationId,
    const domain::Instant& time) {
    return income_repository::guarded<IncomeTransactionRecord>(
        [&]() -> Step<IncomeTransactionRecord> {
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<IncomeTransactionRecord>(
                connection, [&]() -> Step<IncomeTransactionRecord> {
                    const auto changed = [] {
                        return reject(IncomeFailureKind::conflict,
                                      income_codes::incomeEstimateChanged);
                    };
                    const auto income =
                        income_repository::incomeById(connection, portfolioId, incomeId);
                    if (!income || income->archivedAt ||
                        (income->payoutBreakdown && !income->payoutBreakdown->estimated()) ||
                        income->revision != expectedRevision ||
                        income->treatmentId != QLatin1String("net_rental_payout")) {
                        return changed();
                    }
                    // A database failure while reading the adjustments is reported as itself, not
                    // as a changed estimate, so that a busy database stays retryable.
                    const auto adjustments = adjustmentsForOriginal(portfolioId, incomeId);
                    if (!adjustments.isSuccess()) {
                        return std::unexpected(adjustments.failure());
                    }
                    for (const auto& adjustment : adjustments.value()) {
                        if (!adjustment.adjustment().archivedAt) {
                            return reject(IncomeFailureKind::conflict,
                                          income_codes::incomeEstimateHasAdjustments);
                        }
                    }
                    const QList<DomainId> platforms =
                        confirmationAirbnbPlatforms(connection, portfolioId, income->propertyId);
                    if (!income->payoutBreakdown && platforms.size() != 1) {
                        return reject(IncomeFailureKind::conflict,
                                      income_codes::incomeImportPlatformAmbiguous);
                    }
                    const IncomePayoutBreakdown documented =
                        income->payoutBreakdown
                            ? income->payoutBreakdown->documented(documentedGrossMinor,
                                                                  documentedFeeMinor, importBatchId,
                                                                  importRowFingerprint)
                            : IncomePayoutBreakdown{
                                  .platformId = platforms.first(),
                                  .payoutMinor = income->amountMinor,
                                  .grossMinor = documentedGrossMinor,
                                  .feeMinor = documentedFeeMinor,
                                  .currency = income->currencyCode,
                                  .bookingDate = income->transactionDate.text(),
                                  .ratePercent = QStringLiteral("0"),
                                  .provenance =
                                      base::JsonObject{
                                          {QStringLiteral("basis"),
                                           base::JsonValue(QStringLiteral("documented_csv"))},
                                          {QStringLiteral("fee_rate_not_inferred"),
                                           base::JsonValue(true)}},
                                  .importBatchId = importBatchId,
                                  .importRowFingerprint = importRowFingerprint,
                              };
                    if (!documented.valid() || documented.payoutMinor != income->amountMinor) {
                        return reject(IncomeFailureKind::invalidInput,
                                      income_codes::incomeImportPayoutMismatch);
                    }

                    const QString timestamp = canonicalInstant(time);
                    if (externalReference || bookingMetadata) {
                        const auto merged =
                            confirmationMergedMetadata(income->bookingMetadata, bookingMetadata);
                        // The bound text views these bytes, so they outlive the statement.
                        const QByteArray metadataBytes =
                            merged ? base::writeCompactJson(base::JsonValue(merged->toJson()))
                                   : QByteArray();
                        std::optional<sqlite::Utf8Text> metadataJson;
                        if (merged) {
                            metadataJson = sqlite::Utf8Text{metadataBytes};
                        }
                        need(connection.run(
                            "UPDATE income_record_extensions SET external_reference = "
                            "COALESCE(external_reference, ?), booking_metadata_json = ? WHERE "
                            "portfolio_id = ? AND income_transaction_id = ?",
                            externalReference, metadataJson, portfolioId.text(), incomeId.text()));
                    }
                    need(connection.run(
                        "UPDATE income_record_extensions SET payout_breakdown_json = ?, "
                        "authority_revision = authority_revision + 1, updated_at = ? WHERE "
                        "portfolio_id = ? AND income_transaction_id = ?",
                        sqlite::Utf8Text{
                            base::writeCompactJson(base::JsonValue(documented.toJson()))},
                        timestamp, portfolioId.text(), incomeId.text()));
                    if (connection.changes() != 1) {
                        income_repository::raiseCorrupt("income_estimate_update_cardinality");
                    }
                    need(connection.run(
                        "UPDATE income_transactions SET updated_at = ? WHERE portfolio_id = ? AND "
                        "id = ?",
                        timestamp, portfolioId.text(), incomeId.text()));
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::incomeCreated,
                            .correlationId = correlationId,
                            .entityId = incomeId,
                            .entityType = QStringLiteral("income_transaction"),
                            .occurredAt = time,
                            .operation = QStringLiteral("income_estimate_reconciled"),
                            .portfolioId = portfolioId,
                            .recordCount = 1,
                            .metadata = {},
                        });
                    const auto confirmed =
                        income_repository::incomeById(connection, portfolioId, incomeId);
                    if (!confirmed) {
                        income_repository::raiseCorrupt("income_read_back");
                    }
                    return *confirmed;
                });
        });
}

}  // namespace corvel::data
