#include "corvel_engine/treatments/financial_treatment_catalog.h"
#include "corvel_engine/tests/compact_json.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::engine {
namespace {

using corvel::engine::fixtures::compact;

TEST(FinancialTreatmentCatalogTest, LookupIsExact) {
    const FinanceContractResult<FinancialTreatment> payout =
        FinancialTreatmentCatalog::lookup(u"net_rental_payout");
    ASSERT_TRUE(payout.has_value());
    EXPECT_EQ(*payout, FinancialTreatmentCatalog::all().at(13));
    EXPECT_EQ(payout->qualityEffect(), QStringLiteral("gross_and_fees_unavailable"));
    for (const char16_t* id : {u"Platform_fee", u"supplies", u""}) {
        EXPECT_EQ(FinancialTreatmentCatalog::lookup(id).error(),
                  FinanceContractFailure(FinanceContractFailureCode::unknownTreatment,
                                         "financial_treatment_lookup"));
    }
}

TEST(FinancialTreatmentCatalogTest, JsonFormHasKeysInOrder) {
    EXPECT_EQ(compact(FinancialTreatmentCatalog::lookup(u"unknown_review_required")->toJson()),
              QByteArray(R"({"treatment_id":"unknown_review_required","kind":"unknown",)"
                         R"("operating_expense":false,"financing":false,"capital":false,)"
                         R"("cash_movement":false,"gross_revenue":false,)"
                         R"("contributes_to_metrics":false,)"
                         R"("quality_effect":"partial_or_unavailable",)"
                         R"("tax_deductibility_decided":false,)"
                         R"("label_key":"finance.treatment.unknown_review_required.label",)"
                         R"("help_key":"finance.treatment.unknown_review_required.help"})"));
    EXPECT_EQ(compact(FinancialTreatmentCatalog::lookup(u"operating_expense")->toJson()),
              QByteArray(R"({"treatment_id":"operating_expense","kind":"expense",)"
                         R"("operating_expense":true,"financing":false,"capital":false,)"
                         R"("cash_movement":true,"gross_revenue":false,)"
                         R"("contributes_to_metrics":true,"quality_effect":null,)"
                         R"("tax_deductibility_decided":false,)"
                         R"("label_key":"finance.treatment.operating_expense.label",)"
                         R"("help_key":"finance.treatment.operating_expense.help"})"));
}

TEST(FinancialTreatmentCatalogTest, FlagsSingleOutOneTreatmentEach) {
    const QList<FinancialTreatment>& all = FinancialTreatmentCatalog::all();
    ASSERT_EQ(all.size(), 15);
    QSet<QString> ids;
    QStringList operating, financing, capital, gross, withEffect, silent;
    for (const FinancialTreatment& t : all) {
        ids.insert(t.treatmentId());
        if (t.operatingExpense())
            operating.append(t.treatmentId());
        if (t.financing())
            financing.append(t.treatmentId());
        if (t.capital())
            capital.append(t.treatmentId());
        if (t.grossRevenue())
            gross.append(t.treatmentId());
        if (t.qualityEffect())
            withEffect.append(t.treatmentId());
        if (!t.contributesToMetrics())
            silent.append(t.treatmentId());
        // Whatever feeds no metric moves no cash either.
        if (!t.contributesToMetrics()) {
            EXPECT_FALSE(t.cashMovement()) << t.treatmentId().toStdString();
        }
        const base::JsonObject json = t.toJson();
        EXPECT_EQ(json.value("tax_deductibility_decided"), base::JsonValue(false));
    }
    EXPECT_EQ(ids.size(), 15);
    EXPECT_EQ(operating, QStringList{"operating_expense"});
    EXPECT_EQ(financing, QStringList{"financing_interest"});
    EXPECT_EQ(capital, QStringList{"capital_asset_review"});
    EXPECT_EQ(gross, QStringList{"qualifying_rental_income"});
    EXPECT_EQ(withEffect, (QStringList{"net_rental_payout", "unknown_review_required"}));
    EXPECT_EQ(silent,
              (QStringList{"internal_transfer", "noncash_excluded", "pass_through_liability",
                           "security_deposit_liability", "unknown_review_required"}));
    EXPECT_EQ(FinancialTreatmentCatalog::lookup(u"owner_contribution")->kind(),
              FinancialTreatmentKind::income);
    EXPECT_EQ(FinancialTreatmentCatalog::lookup(u"internal_transfer")->kind(),
              FinancialTreatmentKind::transfer);
}

}  // namespace
}  // namespace corvel::engine
