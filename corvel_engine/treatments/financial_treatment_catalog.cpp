#include "corvel_engine/treatments/financial_treatment_catalog.h"

namespace corvel::engine {

using namespace Qt::StringLiterals;

const QList<FinancialTreatment>& FinancialTreatmentCatalog::all() {
    using K = FinancialTreatmentKind;
    constexpr bool y = true;
    constexpr bool n = false;
    // Flags: operating expense, financing, capital, cash movement, gross
    // revenue, contributes to metrics; then the quality effect.
    static const QList<FinancialTreatment> treatments{
        FinancialTreatment(u"operating_expense"_s, K::expense, y, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"platform_fee"_s, K::expense, n, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"financing_interest"_s, K::expense, n, y, n, y, n, y, std::nullopt),
        FinancialTreatment(u"mortgage_principal"_s, K::expense, n, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"capital_asset_review"_s, K::expense, n, n, y, y, n, y, std::nullopt),
        FinancialTreatment(u"owner_withdrawal"_s, K::expense, n, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"personal_nonbusiness"_s, K::expense, n, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"internal_transfer"_s, K::transfer, n, n, n, n, n, n, std::nullopt),
        FinancialTreatment(u"noncash_excluded"_s, K::noncash, n, n, n, n, n, n, std::nullopt),
        FinancialTreatment(u"pass_through_liability"_s, K::liability, n, n, n, n, n, n,
                           std::nullopt),
        FinancialTreatment(u"security_deposit_liability"_s, K::liability, n, n, n, n, n, n,
                           std::nullopt),
        FinancialTreatment(u"owner_contribution"_s, K::income, n, n, n, y, n, y, std::nullopt),
        FinancialTreatment(u"qualifying_rental_income"_s, K::income, n, n, n, y, y, y,
                           std::nullopt),
        FinancialTreatment(u"net_rental_payout"_s, K::income, n, n, n, y, n, y,
                           u"gross_and_fees_unavailable"_s),
        FinancialTreatment(u"unknown_review_required"_s, K::unknown, n, n, n, n, n, n,
                           u"partial_or_unavailable"_s),
    };
    return treatments;
}

FinanceContractResult<FinancialTreatment> FinancialTreatmentCatalog::lookup(
    QStringView treatmentId) {
    for (const FinancialTreatment& treatment : all()) {
        if (treatment.treatmentId() == treatmentId) {
            return treatment;
        }
    }
    return financeContractRejected(FinanceContractFailureCode::unknownTreatment,
                                   "financial_treatment_lookup");
}

}  // namespace corvel::engine
