#include "corvel_domain/mortgage/mortgage_cost_defaults.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

MortgageRecordInputFields monthly() {
    MortgageRecordInputFields f;
    f.propertyId = id(21);
    f.currencyCode = QStringLiteral("USD");
    f.statementDate = date("2024-03-15");
    return f;
}

MortgageCategoryAmount tax(int obligation,
                           MortgageAmountEvidence evidence = MortgageAmountEvidence::reportedCost) {
    return MortgageCategoryAmount(100, MortgageCostCategory::propertyTax, date("2024-12-31"),
                                  date("2024-01-01"), evidence, id(obligation), QString());
}

TEST(MortgageCostDefaultsTest, MonthlyChangesFollowTheReimbursementIntentOnly) {
    MortgageRecordInputFields edited = monthly();
    edited.monthlyRentalShare = MortgageMonthlyRentalShare(MortgageRentalUseMethod::area);
    EXPECT_TRUE(monthlyDefaultChanges(MortgageRecordInput(monthly()), MortgageRecordInput(edited))
                    .isEmpty());
    edited.reimbursementOptions = {true, true};
    const auto changes =
        monthlyDefaultChanges(MortgageRecordInput(monthly()), MortgageRecordInput(edited));
    const PropertyCostCategoryOverride expected{.reimbursement = true, .includePrincipal = true};
    EXPECT_EQ(changes,
              (MortgageCostDefaultChanges{{PropertyCostCategory::monthlyMortgage, expected}}));
}

TEST(MortgageCostDefaultsTest, YearlyChangesAndTheirCheck) {
    MortgageRecordInputFields f = monthly();
    f.kind = MortgageRecordKind::annualDocument;
    f.categories = {tax(5), tax(6), tax(7, MortgageAmountEvidence::estimate)};
    const QString a = f.categories[0].key();
    const QString b = f.categories[1].key();
    f.annualReimbursement = {{a, true}, {b, true}};
    const MortgageCostDefaultChanges changes =
        yearlyDefaultChanges(MortgageRecordInput(f), {{a, true}, {b, false}});
    const PropertyCostCategoryOverride expected{.reimbursement = true, .includePrincipal = false};
    EXPECT_EQ(changes,
              (MortgageCostDefaultChanges{{PropertyCostCategory::yearlyPropertyTax, expected}}));
    EXPECT_TRUE(mortgageDefaultChangesValid(MortgageRecordInput(f), changes));
    EXPECT_TRUE(yearlyDefaultChanges(MortgageRecordInput(f), {{a, true}, {b, true}}).isEmpty());
    f.annualReimbursement = {{a, true}, {b, false}};
    EXPECT_TRUE(yearlyDefaultChanges(MortgageRecordInput(f), {}).isEmpty());
    EXPECT_FALSE(mortgageDefaultChangesValid(MortgageRecordInput(f),
                                             {{PropertyCostCategory::monthlyMortgage, expected}}));

    MortgageRecordInputFields statement = monthly();
    const PropertyCostCategoryOverride nights{.method = PropertyCostMethod::bookedNights};
    EXPECT_FALSE(mortgageDefaultChangesValid(MortgageRecordInput(statement),
                                             {{PropertyCostCategory::yearlyInterest, nights}}));
    EXPECT_FALSE(mortgageDefaultChangesValid(MortgageRecordInput(statement),
                                             {{PropertyCostCategory::monthlyMortgage, nights}}));
    statement.monthlyRentalShare =
        MortgageMonthlyRentalShare(MortgageRentalUseMethod::rentedNights);
    EXPECT_TRUE(mortgageDefaultChangesValid(MortgageRecordInput(statement),
                                            {{PropertyCostCategory::monthlyMortgage, nights}}));
}

}  // namespace
}  // namespace corvel::domain
