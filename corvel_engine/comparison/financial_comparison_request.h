#pragma once

#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/comparison/comparison_normalization.h"
#include "corvel_engine/comparison/comparison_period_pair.h"
#include "corvel_engine/scope/resolved_financial_scope.h"
#include "corvel_engine/version/calculation_version.h"

#include <QString>

#include <optional>

namespace corvel::engine {

// One metric compared between a subject period (A) and a baseline period (B),
// possibly over another scope for the baseline.
class FinancialComparisonRequest {
public:
    // Operation "financial_comparison_request_create", first failure wins:
    // a baseline scope of another portfolio (`scopeMismatch`), a malformed
    // comparison, metric or category id (`malformedStableId`), a metric not in
    // the catalog, an unsupported basis or a category given against the
    // metric's need (`invalidRequest` [metric id]), a normalisation the unit
    // does not allow (`unsupportedNormalization` [metric id]), a version other
    // than the registered "comparison" (`calculationVersionMismatch`).
    static ComparisonResult<FinancialComparisonRequest> create(
        const QString& comparisonId, const ComparisonPeriodPair& periods,
        const ResolvedFinancialScope& scope,
        const std::optional<ResolvedFinancialScope>& baselineScope, const QString& metricId,
        FinancialBasis basis, const std::optional<QString>& categoryId,
        const ComparisonNormalization& normalization, const CalculationVersion& calculationVersion);

    const QString& comparisonId() const { return comparisonId_; }
    const ComparisonPeriodPair& periods() const { return periods_; }
    const ResolvedFinancialScope& scope() const { return scope_; }
    const std::optional<ResolvedFinancialScope>& baselineScope() const { return baselineScope_; }
    // The scope of period B: the baseline scope, else the scope.
    const ResolvedFinancialScope& periodBScope() const {
        return baselineScope_ ? *baselineScope_ : scope_;
    }
    const FinancialMetricDefinition& metric() const { return metric_; }
    FinancialBasis basis() const { return basis_; }
    const std::optional<QString>& categoryId() const { return categoryId_; }
    const ComparisonNormalization& normalization() const { return normalization_; }
    ComparisonInputPolicy inputPolicy() const {
        return ComparisonInputPolicy::allowNumericWarnings;
    }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"schema_version" (v1, or v2 with a baseline scope), "comparison_id",
    //  "periods", "scope", "baseline_scope" (only when present), "metric_id",
    //  "unit", "basis", "category_id", "normalization", "input_policy",
    //  "calculation_version"}
    base::JsonObject toJson() const;

private:
    FinancialComparisonRequest(QString comparisonId, ComparisonPeriodPair periods,
                               ResolvedFinancialScope scope,
                               std::optional<ResolvedFinancialScope> baselineScope,
                               FinancialMetricDefinition metric, FinancialBasis basis,
                               std::optional<QString> categoryId,
                               ComparisonNormalization normalization,
                               CalculationVersion calculationVersion)
        : comparisonId_(std::move(comparisonId)),
          periods_(std::move(periods)),
          scope_(std::move(scope)),
          baselineScope_(std::move(baselineScope)),
          metric_(std::move(metric)),
          basis_(basis),
          categoryId_(std::move(categoryId)),
          normalization_(normalization),
          calculationVersion_(std::move(calculationVersion)) {}

    QString comparisonId_;
    ComparisonPeriodPair periods_;
    ResolvedFinancialScope scope_;
    std::optional<ResolvedFinancialScope> baselineScope_;
    FinancialMetricDefinition metric_;
    FinancialBasis basis_;
    std::optional<QString> categoryId_;
    ComparisonNormalization normalization_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
