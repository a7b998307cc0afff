#include "corvel_domain/expenses/expense_category.h"
#include "corvel_domain/expenses/expense_query.h"
#include "corvel_domain/expenses/expense_target_snapshot.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using testing::idOf;

TEST(ExpenseTargetSnapshotTest, NamedConstructorsFitKindIdAndIds) {
    const auto selected = ExpenseTargetSnapshot::selectedProperties({idOf(2), idOf(1), idOf(2)});
    EXPECT_EQ(selected.kind(), ExpenseTargetKind::selectedProperties);
    EXPECT_EQ(selected.ids(), (QList<DomainId>{idOf(1), idOf(2)}));
    EXPECT_FALSE(selected.id().has_value());

    const auto portfolio = ExpenseTargetSnapshot::portfolio();
    EXPECT_FALSE(portfolio.id().has_value());
    EXPECT_TRUE(portfolio.ids().isEmpty());

    const auto property = ExpenseTargetSnapshot::property(idOf(7));
    EXPECT_EQ(property.id(), idOf(7));
    EXPECT_TRUE(property.ids().isEmpty());

    try {
        ExpenseTargetSnapshot::selectedProperties({});
        FAIL() << "an empty selection was accepted";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.name(), QStringLiteral("propertyIds"));
        EXPECT_EQ(error.message(), QStringLiteral("At least one selected property is required."));
    }
}

TEST(ExpenseEnumsTest, DiagnosticTextAndNames) {
    EXPECT_EQ(base::enumDiagnosticText(ExpenseStayLinkState::linked),
              QStringLiteral("ExpenseStayLinkState.linked"));
    EXPECT_EQ(expenseTreatmentKindFromName(u"personalSharedUseReview"),
              ExpenseTreatmentKind::personalSharedUseReview);
    EXPECT_FALSE(expenseTargetKindFromName(u"Portfolio").has_value());
    EXPECT_EQ(base::enumDiagnosticText(ExpenseCategoryMoveDirection::up),
              QStringLiteral("ExpenseCategoryMoveDirection.up"));
    EXPECT_EQ(base::enumText(ExpenseCategoryLifecycleAction::deleteCategory),
              QStringLiteral("delete"));
}

TEST(ExpenseQueryTest, DefaultsFilterNothingAndLeaveOutArchived) {
    const ExpenseQuery query(
        idOf(1), EffectiveDatePeriod(testing::dateOf("2024-01-01"), testing::dateOf("2025-01-01")));
    EXPECT_TRUE(query.categoryIds().isEmpty());
    EXPECT_TRUE(query.targetKinds().isEmpty());
    EXPECT_TRUE(query.targetIds().isEmpty());
    EXPECT_TRUE(query.reviewStates().isEmpty());
    EXPECT_TRUE(query.sourceKinds().isEmpty());
    EXPECT_FALSE(query.includeArchived());
}

TEST(BuiltInExpenseCategoryTest, TryParseIsExactOnKeys) {
    EXPECT_EQ(tryParseBuiltInExpenseCategory(u"water_sewer"), BuiltInExpenseCategory::waterSewer);
    for (const char16_t* text : {u"Water_sewer", u"waterSewer", u""}) {
        EXPECT_FALSE(tryParseBuiltInExpenseCategory(text).has_value());
    }
    ASSERT_EQ(builtInExpenseCategories().size(), 27);
    for (BuiltInExpenseCategory category : builtInExpenseCategories()) {
        EXPECT_EQ(tryParseBuiltInExpenseCategory(builtInExpenseCategoryKey(category)), category);
    }
    EXPECT_EQ(builtInExpenseCategoryDisplayName(BuiltInExpenseCategory::otherReviewRequired),
              QString::fromUtf8("Other \u2014 review required"));
    EXPECT_EQ(builtInExpenseCategoryDisplayOrder(BuiltInExpenseCategory::waste), 810);
}

ExpenseCategoryRecord category(std::optional<QString> key, bool utility) {
    const Instant at = testing::instantOf("2024-01-01T00:00:00Z");
    return ExpenseCategoryRecord{
        .id = idOf(1),
        .portfolioId = idOf(2),
        .origin = key ? ExpenseCategoryOrigin::builtIn : ExpenseCategoryOrigin::custom,
        .builtInKey = key,
        .isUtilityService = utility,
        .displayName = QStringLiteral("Name"),
        .displayOrder = 100,
        .receiptExpectation = ReceiptExpectation::expected,
        .allowedTreatmentSuggestions = {ExpenseTreatmentKind::unreviewed},
        .createdAt = at,
        .updatedAt = at,
        .archivedAt = std::nullopt};
}

TEST(ExpenseCategoryRecordTest, GeneralCategoryClassification) {
    EXPECT_TRUE(category(QStringLiteral("cleaning"), false).isGeneralExpenseCategory());
    EXPECT_TRUE(category(std::nullopt, false).isGeneralExpenseCategory());
    EXPECT_FALSE(category(std::nullopt, true).isGeneralExpenseCategory());
    EXPECT_FALSE(category(QStringLiteral("insurance"), false).isGeneralExpenseCategory());
    EXPECT_FALSE(category(QStringLiteral("platform_fees"), false).isGeneralExpenseCategory());
    EXPECT_FALSE(category(QStringLiteral("television"), false).isGeneralExpenseCategory());
}

}  // namespace
}  // namespace corvel::domain
