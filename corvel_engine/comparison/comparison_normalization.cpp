#include "corvel_engine/comparison/comparison_normalization.h"

namespace corvel::engine {

ComparisonResult<ComparisonNormalization> ComparisonNormalization::create(
    ComparisonNormalizationKind kind) {
    if (kind != ComparisonNormalizationKind::none && kind != ComparisonNormalizationKind::perDay) {
        return comparisonRejected(ComparisonFailureCode::invalidRequest,
                                  QStringLiteral("comparison_normalization_create"));
    }
    return ComparisonNormalization(kind, NormalizationCoverage::complete);
}

base::JsonObject ComparisonNormalization::toJson() const {
    return base::JsonObject{
        {QStringLiteral("kind"), base::enumText(kind_)},
        {QStringLiteral("coverage"), base::enumText(coverage_)},
        {QStringLiteral("period_a_count"), base::JsonValue()},
        {QStringLiteral("period_b_count"), base::JsonValue()},
    };
}

bool normalizationAllowedForUnit(ComparisonNormalizationKind kind, MetricUnit unit) {
    if (kind == ComparisonNormalizationKind::none) {
        return true;
    }
    return unit == MetricUnit::money || unit == MetricUnit::count;
}

}  // namespace corvel::engine
