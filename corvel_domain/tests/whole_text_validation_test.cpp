#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"
#include "corvel_domain/mortgage/mortgage_record_parts.h"
#include "corvel_domain/reimbursements/reimbursement_source.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::domain {
namespace {

struct WholeTextCase {
    const char* name;
    QString valid;
    std::function<bool(const QString&)> accepts;
};

// A validator that took only a leading match would let a line break reach stored values.
TEST(WholeTextValidation, ATrailingLineBreakIsRefused) {
    using test_values::id;
    const QList<WholeTextCase> cases = {
        {"income rate", QStringLiteral("15"), isIncomeRatePercentText},
        {"income rate with fraction", QStringLiteral("12.5"), isIncomeRatePercentText},
        {"cost percentage", QStringLiteral("42.5"), isValidCostPercentage},
        {"reimbursement component", QStringLiteral("cost_share"),
         [](const QString& text) {
             return ReimbursementSourceKey::create(id(1), id(2), id(3),
                                                   ReimbursementSourceKind::expense, text)
                 .has_value();
         }},
        {"supporting document fingerprint", QString(64, u'a'),
         [](const QString& text) {
             return MortgageSourceDocument::create(id(4), id(5), text).has_value();
         }},
    };
    for (const WholeTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.accepts(c.valid));
        EXPECT_FALSE(c.accepts(c.valid + u'\n'));
        EXPECT_FALSE(c.accepts(c.valid + QStringLiteral("\r\n")));
    }
}

}  // namespace
}  // namespace corvel::domain
