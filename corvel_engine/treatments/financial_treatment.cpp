#include "corvel_engine/treatments/financial_treatment.h"

namespace corvel::engine {

QString FinancialTreatment::labelKey() const {
    return QStringLiteral("finance.treatment.") + treatmentId_ + QStringLiteral(".label");
}

QString FinancialTreatment::helpKey() const {
    return QStringLiteral("finance.treatment.") + treatmentId_ + QStringLiteral(".help");
}

base::JsonObject FinancialTreatment::toJson() const {
    return base::JsonObject{
        {"treatment_id", treatmentId_},
        {"kind", base::enumText(kind_)},
        {"operating_expense", operatingExpense_},
        {"financing", financing_},
        {"capital", capital_},
        {"cash_movement", cashMovement_},
        {"gross_revenue", grossRevenue_},
        {"contributes_to_metrics", contributesToMetrics_},
        {"quality_effect", qualityEffect_ ? base::JsonValue(*qualityEffect_) : base::JsonValue()},
        // Tax treatment is the accountant's decision, never the engine's.
        {"tax_deductibility_decided", false},
        {"label_key", labelKey()},
        {"help_key", helpKey()}};
}

}  // namespace corvel::engine
