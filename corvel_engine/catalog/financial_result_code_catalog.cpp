#include "corvel_engine/catalog/financial_result_code_catalog.h"

namespace corvel::engine {

const QList<FinancialQualityCode>& FinancialResultCodeCatalog::all() {
    using S = FinancialResultSeverity;
    static const QList<FinancialQualityCode> codes{
        FinancialQualityCode(QStringLiteral("complete"), S::info, true),
        FinancialQualityCode(QStringLiteral("partial"), S::warning, true),
        FinancialQualityCode(QStringLiteral("unavailable"), S::warning, false),
        FinancialQualityCode(QStringLiteral("not_applicable"), S::info, false),
        FinancialQualityCode(QStringLiteral("true_zero"), S::info, true),
        FinancialQualityCode(QStringLiteral("missing_treatment"), S::warning, true),
        FinancialQualityCode(QStringLiteral("missing_booked_nights"), S::warning, false),
        FinancialQualityCode(QStringLiteral("missing_accommodation_component"), S::warning, false),
        FinancialQualityCode(QStringLiteral("incomplete_rental_use"), S::warning, true),
        FinancialQualityCode(QStringLiteral("mixed_currency"), S::error, false),
        FinancialQualityCode(QStringLiteral("overflow"), S::error, false),
        FinancialQualityCode(QStringLiteral("profile_gap_or_boundary"), S::warning, false),
        FinancialQualityCode(QStringLiteral("partial_period"), S::warning, true),
        FinancialQualityCode(QStringLiteral("unequal_periods"), S::warning, true),
        FinancialQualityCode(QStringLiteral("overlap_nonadditive"), S::warning, true),
        FinancialQualityCode(QStringLiteral("shared_costs_excluded"), S::info, true),
        FinancialQualityCode(QStringLiteral("zero_baseline"), S::info, true),
        FinancialQualityCode(QStringLiteral("negative_baseline"), S::info, true),
        FinancialQualityCode(QStringLiteral("sign_transition"), S::info, true),
        FinancialQualityCode(QStringLiteral("nightly_exact"), S::info, true),
        FinancialQualityCode(QStringLiteral("nightly_user_confirmed_exact"), S::info, true),
        FinancialQualityCode(QStringLiteral("nightly_derived"), S::info, true),
        FinancialQualityCode(QStringLiteral("nightly_mixed"), S::warning, true),
        FinancialQualityCode(QStringLiteral("nightly_incomplete"), S::warning, false),
        FinancialQualityCode(QStringLiteral("tag_views_overlap"), S::info, true),
        FinancialQualityCode(QStringLiteral("pricing_signal_insufficient_data"), S::info, false),
    };
    return codes;
}

FinanceContractResult<FinancialQualityCode> FinancialResultCodeCatalog::lookup(QStringView code) {
    for (const FinancialQualityCode& entry : all()) {
        if (entry.code() == code) {
            return entry;
        }
    }
    return financeContractRejected(FinanceContractFailureCode::unknownQualityCode,
                                   "financial_quality_code_lookup");
}

}  // namespace corvel::engine
