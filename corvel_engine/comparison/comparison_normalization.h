#pragma once

#include "corvel_engine/comparison/comparison_failure.h"
#include "corvel_engine/vocabulary/metric_unit.h"

namespace corvel::engine {

// Whether the two figures are divided by their periods' lengths before they
// are compared. Only "none" and "per day" have a denominator in this engine.
class ComparisonNormalization {
public:
    // `invalidRequest` under "comparison_normalization_create" for any kind but
    // none and per day; the coverage is always complete.
    static ComparisonResult<ComparisonNormalization> create(ComparisonNormalizationKind kind);

    ComparisonNormalizationKind kind() const { return kind_; }
    NormalizationCoverage coverage() const { return coverage_; }
    bool requested() const { return kind_ != ComparisonNormalizationKind::none; }
    bool available() const { return !requested() || coverage_ == NormalizationCoverage::complete; }

    // {"kind", "coverage", "period_a_count": null, "period_b_count": null}
    base::JsonObject toJson() const;

    friend bool operator==(const ComparisonNormalization&,
                           const ComparisonNormalization&) = default;

private:
    ComparisonNormalization(ComparisonNormalizationKind kind, NormalizationCoverage coverage)
        : kind_(kind), coverage_(coverage) {}

    ComparisonNormalizationKind kind_;
    NormalizationCoverage coverage_;
};

// Totals (money, counts) can be spread over days, nights, stays or months;
// ratios and per-night or per-stay figures cannot.
bool normalizationAllowedForUnit(ComparisonNormalizationKind kind, MetricUnit unit);

}  // namespace corvel::engine
