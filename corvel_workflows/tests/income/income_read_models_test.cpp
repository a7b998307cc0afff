#include "corvel_workflows/income/income_local_date_range.h"
#include "corvel_workflows/income/manual_entry_group_read_model.h"

#include "corvel_engine/treatments/financial_treatment_catalog.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

domain::DomainId readModelId(const char16_t* text) {
    return *domain::DomainId::tryParse(text);
}

engine::LocalDate readModelDate(const char* text) {
    return *engine::LocalDate::parse(QString::fromLatin1(text));
}

ManualEntryGroupReadModel groupWithPayout(std::int64_t payoutMinor) {
    const domain::DomainId property = readModelId(u"01890a5d-ac96-774b-bcce-b302099a8057");
    const ManualIncomeSource source{.kind = ManualIncomeSourceKind::airbnbManual,
                                    .label = QStringLiteral("Airbnb"),
                                    .reference = QStringLiteral("HM123")};
    const IncomeTransactionReadModel payout{
        .id = readModelId(u"01890a5d-ac96-774b-bcce-b302099a8058"),
        .propertyId = property,
        .adjustsTransactionId = std::nullopt,
        .displayLabel = std::nullopt,
        .componentId = QStringLiteral("net_payout"),
        .treatment = *engine::FinancialTreatmentCatalog::lookup(u"net_rental_payout"),
        .amount = *engine::Money::fromMinorUnits(*engine::CurrencyCode::parse("USD"), payoutMinor),
        .date = readModelDate("2025-06-02"),
        .reviewState = ManualEntryReviewState::confirmed,
        .source = source,
        .archived = false};
    return ManualEntryGroupReadModel{
        .groupId = readModelId(u"01890a5d-ac96-774b-bcce-b302099a8059"),
        .propertyId = property,
        .version = 1,
        .reviewState = ManualEntryReviewState::confirmed,
        .source = source,
        .transactions = {payout},
        .stay = StayReadModel{.id = readModelId(u"01890a5d-ac96-774b-bcce-b302099a805a"),
                              .propertyId = property,
                              .version = 1,
                              .checkIn = readModelDate("2025-05-30"),
                              .checkOut = readModelDate("2025-06-02"),
                              .lifecycle = StayLifecycleState::booked,
                              .archived = false},
        .auditCorrelationId = readModelId(u"01890a5d-ac96-774b-bcce-b302099a805b")};
}

TEST(IncomeReadModels, GroupsCompareByEveryNestedValue) {
    EXPECT_EQ(groupWithPayout(45000), groupWithPayout(45000));
    EXPECT_NE(groupWithPayout(45000), groupWithPayout(45001));
    const ManualEntryGroupReadModel group = groupWithPayout(45000);
    EXPECT_EQ(group.transactions.front().source.platformId, std::nullopt);
    EXPECT_TRUE(occupiesNights(group.stay->lifecycle));
    const IncomeLocalDateRange nights{.start = group.stay->checkIn,
                                      .end = *group.stay->checkOut.addDays(-1)};
    EXPECT_EQ(nights.start.daysUntil(nights.end), 2);
}

}  // namespace
}  // namespace corvel::workflows
