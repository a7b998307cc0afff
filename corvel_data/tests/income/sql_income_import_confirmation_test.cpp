#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeBookingMetadata;
using domain::IncomeFailureKind;
using domain::IncomePayoutBreakdown;
using testing::expectFailure;
using testing::incomeDate;

const QString rowFingerprint = QString(64, QLatin1Char('a'));

class ImportConfirmationTest : public testing::IncomeRepositoryTest {
protected:
    // A recorded net payout of 100.00, with the given estimate, booking facts and reference.
    DomainId payout(const std::optional<IncomePayoutBreakdown>& estimate,
                    const std::optional<IncomeBookingMetadata>& metadata = std::nullopt,
                    const std::optional<QString>& reference = std::nullopt) {
        const auto created = income().createIncome(domain::CreateIncomeCommand{
            .portfolioId = portfolio,
            .propertyId = property,
            .income =
                domain::IncomeInput{
                    .transactionDate = incomeDate("2025-06-04"),
                    .payoutBreakdown = estimate,
                    .bookingMetadata = metadata,
                    .rememberFeeRate = false,
                    .servicePeriod = std::nullopt,
                    .amountMinor = 10000,
                    .currencyCode = QStringLiteral("USD"),
                    .componentKind = domain::IncomeComponentKind::other,
                    .sourceKind = domain::RecordSourceKind::import,
                    .sourceKey = std::nullopt,
                    .sourceFingerprint = std::nullopt,
                    .importLinkKey = std::nullopt,
                    .reviewState = domain::ReviewState::confirmed,
                    .belongsToStay = false,
                    .entryKind = domain::IncomeEntryKind::standard,
                    .adjustsTransactionId = std::nullopt,
                    .duplicatedFromTransactionId = std::nullopt,
                    .notes = std::nullopt,
                    .referenceLabel = std::nullopt,
                    .treatmentId = QStringLiteral("net_rental_payout"),
                    .manualSourceSubtype = std::nullopt,
                    .requestId = std::nullopt,
                    .manualEntryGroupId = std::nullopt,
                    .sourceLabel = std::nullopt,
                    .externalReference = reference,
                },
            .auditCorrelationId = testing::scopeId(correlationText),
            .occurredAt = testing::scopeInstant(savedText),
        });
        if (!created.isSuccess()) {
            throw std::runtime_error("payout: " + created.failure().code().toStdString());
        }
        return created.value().id;
    }

    IncomePayoutBreakdown estimate(const DomainId& platformId) const {
        auto estimated = breakdown(platformId, 1765);
        estimated.payoutMinor = 10000;
        estimated.grossMinor = 11765;
        return estimated;
    }

    domain::IncomeResult<domain::IncomeTransactionRecord> confirm(
        const DomainId& incomeId, std::int64_t revision, std::int64_t gross, std::int64_t fee,
        const std::optional<IncomeBookingMetadata>& metadata = std::nullopt,
        const std::optional<QString>& reference = std::nullopt) {
        return income().confirmImportedBreakdown(
            portfolio, incomeId, revision, gross, fee, batch, rowFingerprint, metadata, reference,
            testing::scopeId(correlationText), testing::scopeInstant("2025-07-01T08:00:00.000Z"));
    }

    DomainId batch = testing::scopeId(correlationText);
};

TEST_F(ImportConfirmationTest, DocumentedFiguresReplaceTheEstimateOnce) {
    const DomainId platformId = platform();
    const DomainId incomeId = payout(estimate(platformId));
    const QStringList before = query("SELECT * FROM income_record_extensions");

    expectFailure(confirm(incomeId, 1, 11000, 1500).failure(), IncomeFailureKind::invalidInput,
                  "income_import_payout_mismatch");
    expectFailure(confirm(incomeId, 2, 11500, 1500).failure(), IncomeFailureKind::conflict,
                  "income_estimate_changed");
    EXPECT_EQ(query("SELECT * FROM income_record_extensions"), before);

    const auto confirmed = confirm(incomeId, 1, 11500, 1500);
    ASSERT_TRUE(confirmed.isSuccess()) << confirmed.failure().code().toStdString();
    const auto& documented = *confirmed.value().payoutBreakdown;
    EXPECT_EQ(documented.grossMinor, 11500);
    EXPECT_EQ(documented.feeMinor, 1500);
    EXPECT_EQ(documented.payoutMinor, 10000);
    EXPECT_EQ(documented.platformId, platformId);
    EXPECT_EQ(documented.ratePercent, estimate(platformId).ratePercent);
    EXPECT_EQ(documented.importBatchId, batch);
    EXPECT_EQ(documented.importRowFingerprint, rowFingerprint);
    EXPECT_FALSE(documented.estimated());
    EXPECT_EQ(confirmed.value().revision, 2);
    EXPECT_EQ(confirmed.value().updatedAt, testing::scopeInstant("2025-07-01T08:00:00.000Z"));
    EXPECT_EQ(incomeAudit().last(),
              QStringLiteral("application|incomeCreated|income_transaction|{\"operation\":"
                             "\"income_estimate_reconciled\",\"record_count\":\"1\"}"));

    // A documented breakdown is no longer an estimate to confirm.
    expectFailure(confirm(incomeId, 2, 11500, 1500).failure(), IncomeFailureKind::conflict,
                  "income_estimate_changed");
}

TEST_F(ImportConfirmationTest, WithoutEstimateTheOneAirbnbPlatformIsDocumented) {
    const DomainId platformId = platform();
    const auto stored = IncomeBookingMetadata::create(std::nullopt, QStringLiteral("2025-06-01"),
                                                      std::nullopt, std::nullopt);
    const DomainId incomeId = payout(std::nullopt, *stored, QStringLiteral("HM-STORED"));
    const auto given =
        IncomeBookingMetadata::create(QStringLiteral("2025-05-01"), QStringLiteral("2025-06-02"),
                                      QStringLiteral("2025-06-04"), std::nullopt);

    const auto confirmed = confirm(incomeId, 1, 11500, 1500, *given, QStringLiteral("HM-GIVEN"));
    ASSERT_TRUE(confirmed.isSuccess()) << confirmed.failure().code().toStdString();
    const auto& record = confirmed.value();
    EXPECT_EQ(record.payoutBreakdown->platformId, platformId);
    EXPECT_EQ(record.payoutBreakdown->ratePercent, QStringLiteral("0"));
    EXPECT_EQ(record.payoutBreakdown->bookingDate, QStringLiteral("2025-06-04"));
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(record.payoutBreakdown->provenance)),
              QByteArray(R"({"basis":"documented_csv","fee_rate_not_inferred":true})"));
    EXPECT_EQ(record.externalReference, QStringLiteral("HM-STORED"));
    EXPECT_EQ(record.bookingMetadata->bookedOn(), QStringLiteral("2025-05-01"));
    EXPECT_EQ(record.bookingMetadata->checkIn(), QStringLiteral("2025-06-01"));
    EXPECT_EQ(record.bookingMetadata->checkOut(), QStringLiteral("2025-06-04"));
}

TEST_F(ImportConfirmationTest, AmbiguousPlatformsAndLiveAdjustmentsBlockConfirmation) {
    // Without an estimate the listing must have exactly one active Airbnb platform to name.
    const DomainId bare = payout(std::nullopt);
    expectFailure(confirm(bare, 1, 11500, 1500).failure(), IncomeFailureKind::conflict,
                  "income_import_platform_ambiguous");
    platform(true);
    expectFailure(confirm(bare, 1, 11500, 1500).failure(), IncomeFailureKind::conflict,
                  "income_import_platform_ambiguous");

    property = usdListing(QStringLiteral("Garden Suite"));

    const DomainId estimated = payout(estimate(platform()));
    const DomainId request = newId();
    const auto adjusted = income().commitIncomeAdjustment(domain::CommitIncomeAdjustmentCommand{
        .portfolioId = portfolio,
        .propertyId = property,
        .originalTransactionId = estimated,
        .requestId = request,
        .manualEntryGroupId = request,
        .adjustment =
            domain::IncomeInput{
                .transactionDate = incomeDate("2025-06-10"),
                .payoutBreakdown = std::nullopt,
                .bookingMetadata = std::nullopt,
                .rememberFeeRate = false,
                .servicePeriod = std::nullopt,
                .amountMinor = -1000,
                .currencyCode = QStringLiteral("USD"),
                .componentKind = domain::IncomeComponentKind::other,
                .sourceKind = domain::RecordSourceKind::manual,
                .sourceKey = std::nullopt,
                .sourceFingerprint = std::nullopt,
                .importLinkKey = std::nullopt,
                .reviewState = domain::ReviewState::confirmed,
                .belongsToStay = false,
                .entryKind = domain::IncomeEntryKind::refund,
                .adjustsTransactionId = estimated,
                .duplicatedFromTransactionId = std::nullopt,
                .notes = QStringLiteral("Resolution centre refund"),
                .referenceLabel = std::nullopt,
                .treatmentId = QStringLiteral("net_rental_payout"),
                .manualSourceSubtype = domain::ManualIncomeSourceSubtype::adjustment,
                .requestId = request,
                .manualEntryGroupId = request,
                .sourceLabel = std::nullopt,
                .externalReference = std::nullopt,
            },
        .nightlyValues = {},
        .auditCorrelationId = testing::scopeId(correlationText),
        .occurredAt = testing::scopeInstant(savedText),
    });
    ASSERT_TRUE(adjusted.isSuccess()) << adjusted.failure().code().toStdString();
    expectFailure(confirm(estimated, 1, 11500, 1500).failure(), IncomeFailureKind::conflict,
                  "income_estimate_has_adjustments");
}

}  // namespace
}  // namespace corvel::data
