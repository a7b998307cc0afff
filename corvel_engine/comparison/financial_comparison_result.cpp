#include "corvel_engine/comparison/financial_comparison_result.h"

namespace corvel::engine {

namespace {

base::JsonValue valueJson(const std::optional<ExactComparisonValue>& value) {
    return value ? base::JsonValue(value->toJson()) : base::JsonValue();
}

base::JsonValue ratioJson(const std::optional<ExactRatio>& ratio) {
    return ratio ? base::JsonValue(ratio->toJson()) : base::JsonValue();
}

}  // namespace

base::JsonObject FinancialComparisonResult::toJson() const {
    const FinancialComparisonResultFields& f = fields_;
    base::JsonArray warnings;
    for (ComparisonWarningCode warning : f.warnings) {
        warnings.append(comparisonWarningJson(warning));
    }
    const ComparisonPeriodPair& periods = f.request.periods();
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("financial-comparison-result-v1")},
        {QStringLiteral("request"), f.request.toJson()},
        {QStringLiteral("period_a_value"), valueJson(f.periodAValue)},
        {QStringLiteral("period_b_value"), valueJson(f.periodBValue)},
        {QStringLiteral("absolute_change_a_minus_b"), valueJson(f.absoluteChangeAMinusB)},
        {QStringLiteral("normalized_period_a_value"), valueJson(f.normalizedPeriodAValue)},
        {QStringLiteral("normalized_period_b_value"), valueJson(f.normalizedPeriodBValue)},
        {QStringLiteral("normalized_absolute_change_a_minus_b"),
         valueJson(f.normalizedAbsoluteChangeAMinusB)},
        {QStringLiteral("direction"), base::enumText(f.direction)},
        {QStringLiteral("change_state"), base::enumText(f.changeState)},
        {QStringLiteral("percentage_change"), ratioJson(f.percentageChange)},
        {QStringLiteral("percentage_change_scale"),
         f.percentageChange ? base::JsonValue("fraction_of_positive_baseline") : base::JsonValue()},
        {QStringLiteral("percentage_point_change"), ratioJson(f.percentagePointChange)},
        {QStringLiteral("comparability"), base::enumText(f.comparability)},
        {QStringLiteral("quality"), base::enumText(f.quality)},
        {QStringLiteral("warnings"), std::move(warnings)},
        {QStringLiteral("period_counts"),
         base::JsonObject{
             {QStringLiteral("period_a_inclusive_dates"), periods.periodADateCount()},
             {QStringLiteral("period_b_inclusive_dates"), periods.periodBDateCount()},
             {QStringLiteral("equal"), periods.equalDateCount()},
         }},
        {QStringLiteral("independent_traces"),
         base::JsonObject{
             {QStringLiteral("period_a"), f.periodAResult.toJson()},
             {QStringLiteral("period_b"), f.periodBResult.toJson()},
         }},
        {QStringLiteral("calculation_version"), f.request.calculationVersion().toJson()},
        {QStringLiteral("result_fingerprint_sha256"), resultFingerprint_},
    };
}

}  // namespace corvel::engine
