#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeAdjustmentNightlyInput;
using domain::IncomeFailureKind;
using testing::expectFailure;
using testing::incomeDate;
using testing::IncomeDraft;
using testing::nightlyValue;

IncomeAdjustmentNightlyInput adjustmentNight(const char* date, std::int64_t amount) {
    return IncomeAdjustmentNightlyInput{
        .localDate = incomeDate(date),
        .amountMinor = amount,
        .provenanceState = domain::NightlyProvenanceState::userConfirmedExact,
        .provenanceVersion = QStringLiteral("refund-1"),
        .calculationVersion = std::nullopt,
        .remainderPolicy = std::nullopt,
        .remainderRank = std::nullopt,
    };
}

// The adjusted fields of an adjustment request; everything else follows the original.
struct AdjustmentDraft {
    AdjustmentDraft(DomainId original, DomainId request)
        : originalId(std::move(original)), requestId(std::move(request)) {}

    DomainId originalId;
    DomainId requestId;
    std::int64_t amount = -5000;
    domain::IncomeComponentKind component = domain::IncomeComponentKind::accommodation;
    std::optional<domain::IncomeEntryKind> entryKind;
    std::optional<QString> notes = QStringLiteral("Guest left a night early");
    std::optional<QString> sourceKey;
    QString treatment = QStringLiteral("qualifying_rental_income");
    bool belongsToStay = true;
    QList<IncomeAdjustmentNightlyInput> nights;
};

class IncomeAdjustmentTest : public testing::IncomeRepositoryTest {
protected:
    // A booked two-night stay of 200.00 with its accommodation income and a cleaning fee.
    void SetUp() override {
        IncomeRepositoryTest::SetUp();
        auto stay = stayDraft();
        stay.checkOut = incomeDate("2025-06-03");
        stay.amount = 20000;
        IncomeDraft accommodation;
        accommodation.component = domain::IncomeComponentKind::accommodation;
        accommodation.amount = 20000;
        const auto bundle = committed(stayCommand(
            stay, {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-02", 10000)},
            {accommodation, IncomeDraft{}}));
        for (const auto& line : bundle.incomeTransactions) {
            if (line.componentKind == domain::IncomeComponentKind::accommodation) {
                accommodationId = line.id;
            } else {
                cleaningId = line.id;
            }
        }
    }

    AdjustmentDraft draft() {
        AdjustmentDraft adjustment{accommodationId, newId()};
        adjustment.nights = {adjustmentNight("2025-06-01", -2500),
                             adjustmentNight("2025-06-02", -2500)};
        return adjustment;
    }

    domain::CommitIncomeAdjustmentCommand command(const AdjustmentDraft& draft) const {
        const auto kind =
            draft.entryKind.value_or(draft.amount < 0 ? domain::IncomeEntryKind::refund
                                                      : domain::IncomeEntryKind::adjustment);
        return domain::CommitIncomeAdjustmentCommand{
            .portfolioId = portfolio,
            .propertyId = property,
            .originalTransactionId = draft.originalId,
            .requestId = draft.requestId,
            .manualEntryGroupId = draft.requestId,
            .adjustment =
                domain::IncomeInput{
                    .transactionDate = incomeDate("2025-06-10"),
                    .payoutBreakdown = std::nullopt,
                    .bookingMetadata = std::nullopt,
                    .rememberFeeRate = false,
                    .servicePeriod = std::nullopt,
                    .amountMinor = draft.amount,
                    .currencyCode = QStringLiteral("USD"),
                    .componentKind = draft.component,
                    .sourceKind = domain::RecordSourceKind::manual,
                    .sourceKey = draft.sourceKey,
                    .sourceFingerprint = std::nullopt,
                    .importLinkKey = std::nullopt,
                    .reviewState = domain::ReviewState::confirmed,
                    .belongsToStay = draft.belongsToStay,
                    .entryKind = kind,
                    .adjustsTransactionId = draft.originalId,
                    .duplicatedFromTransactionId = std::nullopt,
                    .notes = draft.notes,
                    .referenceLabel = std::nullopt,
                    .treatmentId = draft.treatment,
                    .manualSourceSubtype = domain::ManualIncomeSourceSubtype::adjustment,
                    .requestId = draft.requestId,
                    .manualEntryGroupId = draft.requestId,
                    .sourceLabel = std::nullopt,
                    .externalReference = std::nullopt,
                },
            .nightlyValues = draft.nights,
            .auditCorrelationId = testing::scopeId(correlationText),
            .occurredAt = testing::scopeInstant(savedText),
        };
    }

    DomainId accommodationId = testing::scopeId(correlationText);
    DomainId cleaningId = testing::scopeId(correlationText);
};

TEST_F(IncomeAdjustmentTest, RefundWithNightlyValuesIsStoredOnceAndReplayed) {
    const auto refund = draft();
    const auto first = income().commitIncomeAdjustment(command(refund));
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    const auto& bundle = first.value();
    EXPECT_FALSE(bundle.replay());
    EXPECT_EQ(bundle.original().id, accommodationId);
    EXPECT_EQ(bundle.adjustment().entryKind, domain::IncomeEntryKind::refund);
    EXPECT_EQ(bundle.adjustment().adjustsTransactionId, accommodationId);
    EXPECT_EQ(bundle.adjustment().stayId, bundle.original().stayId);
    ASSERT_EQ(bundle.nightlyValues().size(), 2);
    EXPECT_EQ(bundle.nightlyValues().first().amountMinor, -2500);
    EXPECT_EQ(bundle.nightlyValues().first().originalStayId, *bundle.original().stayId);

    const auto again = income().commitIncomeAdjustment(command(refund));
    ASSERT_TRUE(again.isSuccess()) << again.failure().code().toStdString();
    EXPECT_TRUE(again.value().replay());
    EXPECT_EQ(again.value().adjustment(), bundle.adjustment());
    EXPECT_EQ(again.value().nightlyValues(), bundle.nightlyValues());
    EXPECT_EQ(count("income_adjustment_nightly_values"), 2);
    EXPECT_EQ(count("income_transactions"), 3);
    EXPECT_EQ(incomeAudit().last(),
              QStringLiteral("application|incomeCreated|income_adjustment|{\"operation\":"
                             "\"income_adjustment_commit\",\"record_count\":\"3\"}"));
    EXPECT_EQ(incomeAudit().size(), 2);

    // The request id is spent: other content under it is a conflict, not a second refund.
    auto other = refund;
    other.amount = -6000;
    other.nights = {adjustmentNight("2025-06-01", -3000), adjustmentNight("2025-06-02", -3000)};
    expectFailure(income().commitIncomeAdjustment(command(other)).failure(),
                  IncomeFailureKind::conflict, "adjustment_request_identity_conflict");
    auto otherNights = refund;
    otherNights.nights = {adjustmentNight("2025-06-01", -1000),
                          adjustmentNight("2025-06-02", -4000)};
    expectFailure(income().commitIncomeAdjustment(command(otherNights)).failure(),
                  IncomeFailureKind::conflict, "adjustment_request_identity_conflict");

    const auto listed = income().adjustmentsForOriginal(portfolio, accommodationId);
    ASSERT_TRUE(listed.isSuccess());
    ASSERT_EQ(listed.value().size(), 1);
    EXPECT_EQ(listed.value().first().adjustment(), bundle.adjustment());
    EXPECT_FALSE(listed.value().first().replay());
    const auto none = income().adjustmentsForOriginal(portfolio, newId());
    ASSERT_TRUE(none.isSuccess());
    EXPECT_TRUE(none.value().isEmpty());
}

TEST_F(IncomeAdjustmentTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(AdjustmentDraft&)> change;
        IncomeFailureKind kind;
        const char* code;
    };
    const QList<Case> cases{
        {"positive amount booked as refund",
         [](AdjustmentDraft& d) {
             d.amount = 5000;
             d.entryKind = domain::IncomeEntryKind::refund;
             d.nights.clear();
         },
         IncomeFailureKind::invalidInput, "adjustment_input_invalid"},
        {"blank reason", [](AdjustmentDraft& d) { d.notes = QStringLiteral("  "); },
         IncomeFailureKind::invalidInput, "adjustment_input_invalid"},
        {"one night of two",
         [](AdjustmentDraft& d) { d.nights = {adjustmentNight("2025-06-01", -5000)}; },
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_coverage_or_sum_invalid"},
        {"same night twice",
         [](AdjustmentDraft& d) {
             d.nights = {adjustmentNight("2025-06-01", -2500),
                         adjustmentNight("2025-06-01", -2500)};
         },
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_coverage_or_sum_invalid"},
        {"night with the other sign",
         [](AdjustmentDraft& d) {
             d.nights = {adjustmentNight("2025-06-01", -7500), adjustmentNight("2025-06-02", 2500)};
         },
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_coverage_or_sum_invalid"},
        {"nights not adding up",
         [](AdjustmentDraft& d) {
             d.nights = {adjustmentNight("2025-06-01", -2500),
                         adjustmentNight("2025-06-02", -2000)};
         },
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_coverage_or_sum_invalid"},
        {"nights for a cleaning fee",
         [&](AdjustmentDraft& d) {
             d.originalId = cleaningId;
             d.component = domain::IncomeComponentKind::cleaningFee;
         },
         IncomeFailureKind::nightlyCoverage, "adjustment_nightly_original_invalid"},
        {"another component than the original's",
         [](AdjustmentDraft& d) {
             d.component = domain::IncomeComponentKind::cleaningFee;
             d.nights.clear();
         },
         IncomeFailureKind::invalidInput, "adjustment_original_mismatch"},
        {"unknown original",
         [&](AdjustmentDraft& d) {
             d.originalId = newId();
             d.nights.clear();
         },
         IncomeFailureKind::notFound, "adjustment_original_not_available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = draft();
        c.change(refused);
        const auto result = income().commitIncomeAdjustment(command(refused));
        ASSERT_TRUE(result.isRejected());
        expectFailure(result.failure(), c.kind, c.code);
    }
    EXPECT_EQ(count("income_transactions"), 2);
    EXPECT_EQ(count("income_adjustment_nightly_values"), 0);
    EXPECT_EQ(incomeAudit().size(), 1);
}

TEST_F(IncomeAdjustmentTest, NightsAllowZeroAndOtherComponentsNeedNone) {
    auto zeroNight = draft();
    zeroNight.nights = {adjustmentNight("2025-06-01", 0), adjustmentNight("2025-06-02", -5000)};
    ASSERT_TRUE(income().commitIncomeAdjustment(command(zeroNight)).isSuccess());

    auto cleaning = draft();
    cleaning.originalId = cleaningId;
    cleaning.component = domain::IncomeComponentKind::cleaningFee;
    cleaning.amount = 1500;
    cleaning.nights.clear();
    const auto extra = income().commitIncomeAdjustment(command(cleaning));
    ASSERT_TRUE(extra.isSuccess()) << extra.failure().code().toStdString();
    EXPECT_EQ(extra.value().adjustment().entryKind, domain::IncomeEntryKind::adjustment);

    // An adjustment is never adjusted itself.
    auto ofAdjustment = draft();
    ofAdjustment.originalId = extra.value().adjustment().id;
    ofAdjustment.component = domain::IncomeComponentKind::cleaningFee;
    ofAdjustment.nights.clear();
    expectFailure(income().commitIncomeAdjustment(command(ofAdjustment)).failure(),
                  IncomeFailureKind::notFound, "adjustment_original_not_available");

    // The same source under a new request is the stored adjustment only with the same content.
    auto keyed = cleaning;
    keyed.requestId = newId();
    keyed.sourceKey = QStringLiteral("adjustment:ref-7");
    const auto keyedFirst = income().commitIncomeAdjustment(command(keyed));
    ASSERT_TRUE(keyedFirst.isSuccess());
    auto sameSource = keyed;
    sameSource.requestId = newId();
    const auto sameAgain = income().commitIncomeAdjustment(command(sameSource));
    ASSERT_TRUE(sameAgain.isSuccess());
    EXPECT_TRUE(sameAgain.value().replay());
    EXPECT_EQ(sameAgain.value().adjustment().id, keyedFirst.value().adjustment().id);
    sameSource.requestId = newId();
    sameSource.amount = 1600;
    expectFailure(income().commitIncomeAdjustment(command(sameSource)).failure(),
                  IncomeFailureKind::conflict, "adjustment_source_identity_conflict");
    EXPECT_EQ(count("income_transactions"), 5);
}

}  // namespace
}  // namespace corvel::data
