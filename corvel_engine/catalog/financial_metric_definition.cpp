#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

QString FinancialMetricDefinition::labelKey() const {
    return QStringLiteral("finance.metric.") + metricId_ + QStringLiteral(".label");
}

QString FinancialMetricDefinition::helpKey() const {
    return QStringLiteral("finance.metric.") + metricId_ + QStringLiteral(".help");
}

base::JsonObject FinancialMetricDefinition::toJson() const {
    base::JsonArray bases;
    for (FinancialBasis basis : supportedBases_) {
        bases.append(base::JsonValue(base::enumText(basis)));
    }
    return base::JsonObject{{"metric_id", metricId_},
                            {"authority_owner", authorityOwner_},
                            {"unit", base::enumText(unit_)},
                            {"supported_bases", bases},
                            {"comparison_supported", comparisonSupported()},
                            {"ranking_supported", rankingSupported()},
                            {"quality_required", qualityRequired()},
                            {"numerator_metric_id", optionalJsonText(numeratorMetricId_)},
                            {"denominator_metric_id", optionalJsonText(denominatorMetricId_)},
                            {"requires_category_id", requiresCategoryId_},
                            {"section05_may_calculate", section05MayCalculate_},
                            {"label_key", labelKey()},
                            {"help_key", helpKey()}};
}

}  // namespace corvel::engine
