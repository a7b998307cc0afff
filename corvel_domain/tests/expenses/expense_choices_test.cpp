#include "corvel_domain/expenses/expense_choices.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using testing::hexOf;
using testing::idOf;

struct ExpenseShape {
    std::int64_t amount = 1000;
    std::optional<QString> receipt = std::nullopt;
    ExpenseTargetSnapshot target = ExpenseTargetSnapshot::selectedProperties({idOf(5), idOf(6)});
    std::int64_t revision = 1;
    ExpenseReviewState review = ExpenseReviewState::confirmed;
    std::optional<Instant> archivedAt = std::nullopt;
};

ExpenseRecord expense(const ExpenseShape& shape) {
    const Instant at = testing::instantOf("2024-03-01T10:00:00Z");
    return ExpenseRecord{.id = idOf(1),
                         .portfolioId = idOf(2),
                         .categoryId = idOf(3),
                         .utilityServiceIds = {},
                         .utilityBillNumber = std::nullopt,
                         .receiptSelectionJson = shape.receipt,
                         .expenseDate = testing::dateOf("2024-02-29"),
                         .paidInFullDate = std::nullopt,
                         .servicePeriod = std::nullopt,
                         .originalAmountMinor = shape.amount,
                         .originalCurrencyCode = QStringLiteral("USD"),
                         .sourceKind = ExpenseSourceKind::manual,
                         .sourceKey = std::nullopt,
                         .sourceFingerprint = std::nullopt,
                         .importLinkKey = std::nullopt,
                         .vendorLabel = std::nullopt,
                         .currentContactName = std::nullopt,
                         .notes = std::nullopt,
                         .receiptExpectation = ReceiptExpectation::optional,
                         .reviewState = shape.review,
                         .treatmentKind = ExpenseTreatmentKind::operating,
                         .target = shape.target,
                         .allocationState = ExpenseAllocationState::required,
                         .authorityRevision = shape.revision,
                         .createdAt = at,
                         .updatedAt = at,
                         .archivedAt = shape.archivedAt};
}

TEST(ExpenseFullCostTest, AppliesOnlyToTheUnchangedConfirmedExpense) {
    const ExpenseFullCost confirmation = ExpenseFullCost::fromRecord(expense({}));
    EXPECT_TRUE(confirmation.appliesTo(expense({})));
    EXPECT_FALSE(confirmation.appliesTo(expense({.amount = 1001})));
    EXPECT_FALSE(confirmation.appliesTo(expense({.receipt = QStringLiteral("{}")})));
    EXPECT_FALSE(confirmation.appliesTo(expense({.target = ExpenseTargetSnapshot::portfolio()})));
    EXPECT_FALSE(confirmation.appliesTo(expense({.revision = 2})));
    EXPECT_FALSE(confirmation.appliesTo(expense({.review = ExpenseReviewState::pending})));
    EXPECT_FALSE(confirmation.appliesTo(
        expense({.archivedAt = testing::instantOf("2024-04-01T00:00:00Z")})));
}

TEST(ExpenseFullCostTest, FingerprintIgnoresTargetIdOrder) {
    // The target sorts its ids itself; the fingerprint must also not depend on call order.
    const auto a =
        expense({.target = ExpenseTargetSnapshot::selectedProperties({idOf(6), idOf(5)})});
    const auto b =
        expense({.target = ExpenseTargetSnapshot::selectedProperties({idOf(5), idOf(6)})});
    EXPECT_EQ(expenseFullCostFingerprint(a), expenseFullCostFingerprint(b));
    EXPECT_EQ(expenseFullCostFingerprint(a).size(), 64);
}

TEST(ExpenseFullCostTest, MetadataRoundTripsAndDecodeIsExact) {
    for (bool entirely : {true, false}) {
        const ExpenseFullCost value(3, hexOf('d'), entirely);
        const auto decoded = ExpenseFullCost::decode(value.metadata().entries());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, value);
    }
    const MetadataEntries valid{{"schema_version", "1"},
                                {"source_revision", "3"},
                                {"method", "full_rental_cost"},
                                {"new_fingerprint", hexOf('d')}};
    ASSERT_TRUE(ExpenseFullCost::decode(valid).has_value());
    std::vector<MetadataEntries> refused;
    refused.push_back(valid + MetadataEntries{{"operation", "x"}});
    refused.push_back({valid[0], valid[1], {"method", "property_cost_settings"}, valid[3]});
    refused.push_back({valid[0], {"source_revision", "0"}, valid[2], valid[3]});
    refused.push_back({valid[0], {"source_revision", "01"}, valid[2], valid[3]});
    refused.push_back({valid[0], valid[1], valid[2], {"new_fingerprint", hexOf('D')}});
    refused.push_back({valid[0], valid[1], valid[2], valid[2]});
    for (const auto& metadata : refused) {
        const auto result = ExpenseFullCost::decode(metadata);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  QStringLiteral("Invalid full expense amount confirmation"));
    }
}

TEST(ExpensePaymentDetailsTest, RulesAndMetadata) {
    const auto full = ExpensePaymentDetails::create(1, 1, 5000, QStringLiteral("USD"), 5000);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->remainingMinor(), 0);
    const auto unknown = ExpensePaymentDetails::create(2, 1, 5000, QStringLiteral("USD"), {});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_FALSE(unknown->remainingMinor().has_value());
    EXPECT_EQ(unknown->metadata().value(QStringLiteral("paid_minor")), QStringLiteral("unknown"));
    for (const auto& value : {*full, *unknown}) {
        const auto decoded = ExpensePaymentDetails::decode(value.metadata().entries());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, value);
        EXPECT_EQ(decoded->metadata().entries(), value.metadata().entries());
    }
    for (const auto& result :
         {ExpensePaymentDetails::create(1, 1, 5000, QStringLiteral("USD"), 5001),
          ExpensePaymentDetails::create(1, 1, 0, QStringLiteral("USD"), {}),
          ExpensePaymentDetails::create(1, 1, 100'000'000'001, QStringLiteral("USD"), {}),
          ExpensePaymentDetails::create(1, 1, 10, QStringLiteral("usd"), {}),
          ExpensePaymentDetails::create(0, 1, 10, QStringLiteral("USD"), {})}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), QStringLiteral("expense_payment_details_invalid"));
    }
    auto entries = full->metadata().entries();
    entries[2].second = QStringLiteral("one");
    EXPECT_FALSE(ExpensePaymentDetails::decode(entries).has_value());
}

TEST(ExpenseReceiptGroupCommitTest, CountsAndStructure) {
    const auto commit = ExpenseReceiptGroupCommit::create(20, hexOf('e'));
    ASSERT_TRUE(commit.has_value());
    EXPECT_EQ(ExpenseReceiptGroupCommit::decode(commit->metadata().entries()), commit);
    for (const char* count : {"1", "21"}) {
        const MetadataEntries metadata{{"operation", "receipt_category_split"},
                                       {"schema_version", "1"},
                                       {"record_count", count},
                                       {"new_fingerprint", hexOf('e')}};
        EXPECT_EQ(ExpenseReceiptGroupCommit::decode(metadata).error().message(),
                  QStringLiteral("Invalid receipt group commit."));
    }
    auto extra = commit->metadata().entries();
    extra.append({QStringLiteral("result"), QStringLiteral("ok")});
    EXPECT_EQ(ExpenseReceiptGroupCommit::decode(extra).error().message(),
              QStringLiteral("Unsupported receipt group commit."));
}

}  // namespace
}  // namespace corvel::domain
