#pragma once

#include "corvel_engine/comparison/comparison_outcome.h"
#include "corvel_engine/comparison/financial_comparison_request.h"
#include "corvel_engine/contracts/exact_comparison_value.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The parts of a comparison result, in the order of its JSON form.
struct FinancialComparisonResultFields {
    FinancialComparisonRequest request;
    FinancialMetricResult periodAResult;
    FinancialMetricResult periodBResult;
    std::optional<ExactComparisonValue> periodAValue;
    std::optional<ExactComparisonValue> periodBValue;
    std::optional<ExactComparisonValue> absoluteChangeAMinusB;
    std::optional<ExactComparisonValue> normalizedPeriodAValue;
    std::optional<ExactComparisonValue> normalizedPeriodBValue;
    std::optional<ExactComparisonValue> normalizedAbsoluteChangeAMinusB;
    ComparisonDirection direction;
    ComparisonChangeState changeState;
    ComparisonComparability comparability;
    ComparisonQuality quality;
    std::optional<ExactRatio> percentageChange;
    std::optional<ExactRatio> percentagePointChange;
    // Sorted by code text.
    QList<ComparisonWarningCode> warnings;
};

// One metric set side by side over two periods, exactly, with a verdict on
// whether the figures may be compared and why not.
class FinancialComparisonResult {
public:
    FinancialComparisonResult(FinancialComparisonResultFields fields, QString resultFingerprint)
        : fields_(std::move(fields)), resultFingerprint_(std::move(resultFingerprint)) {}

    const FinancialComparisonRequest& request() const { return fields_.request; }
    const FinancialMetricResult& periodAResult() const { return fields_.periodAResult; }
    const FinancialMetricResult& periodBResult() const { return fields_.periodBResult; }
    const std::optional<ExactComparisonValue>& periodAValue() const { return fields_.periodAValue; }
    const std::optional<ExactComparisonValue>& periodBValue() const { return fields_.periodBValue; }
    const std::optional<ExactComparisonValue>& absoluteChangeAMinusB() const {
        return fields_.absoluteChangeAMinusB;
    }
    const std::optional<ExactComparisonValue>& normalizedPeriodAValue() const {
        return fields_.normalizedPeriodAValue;
    }
    const std::optional<ExactComparisonValue>& normalizedPeriodBValue() const {
        return fields_.normalizedPeriodBValue;
    }
    const std::optional<ExactComparisonValue>& normalizedAbsoluteChangeAMinusB() const {
        return fields_.normalizedAbsoluteChangeAMinusB;
    }
    ComparisonDirection direction() const { return fields_.direction; }
    ComparisonChangeState changeState() const { return fields_.changeState; }
    ComparisonComparability comparability() const { return fields_.comparability; }
    ComparisonQuality quality() const { return fields_.quality; }
    // A fraction of the positive baseline, not multiplied by 100.
    const std::optional<ExactRatio>& percentageChange() const { return fields_.percentageChange; }
    // For ratio metrics: (A - B) x 100.
    const std::optional<ExactRatio>& percentagePointChange() const {
        return fields_.percentagePointChange;
    }
    const QList<ComparisonWarningCode>& warnings() const { return fields_.warnings; }
    const QString& resultFingerprint() const { return resultFingerprint_; }

    // {"schema_version", "request", "period_a_value", "period_b_value",
    //  "absolute_change_a_minus_b", "normalized_period_a_value",
    //  "normalized_period_b_value", "normalized_absolute_change_a_minus_b",
    //  "direction", "change_state", "percentage_change", "percentage_change_scale",
    //  "percentage_point_change", "comparability", "quality", "warnings",
    //  "period_counts", "independent_traces", "calculation_version",
    //  "result_fingerprint_sha256"}
    base::JsonObject toJson() const;

private:
    FinancialComparisonResultFields fields_;
    QString resultFingerprint_;
};

}  // namespace corvel::engine
