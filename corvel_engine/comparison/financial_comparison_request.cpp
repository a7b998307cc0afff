#include "corvel_engine/comparison/financial_comparison_request.h"

#include "corvel_engine/catalog/financial_metric_catalog.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

namespace corvel::engine {

ComparisonResult<FinancialComparisonRequest> FinancialComparisonRequest::create(
    const QString& comparisonId, const ComparisonPeriodPair& periods,
    const ResolvedFinancialScope& scope, const std::optional<ResolvedFinancialScope>& baselineScope,
    const QString& metricId, FinancialBasis basis, const std::optional<QString>& categoryId,
    const ComparisonNormalization& normalization, const CalculationVersion& calculationVersion) {
    using Code = ComparisonFailureCode;
    const QString operation = QStringLiteral("financial_comparison_request_create");
    if (baselineScope && baselineScope->portfolioId() != scope.portfolioId()) {
        return comparisonRejected(Code::scopeMismatch, operation);
    }
    if (!isStableFinanceId(comparisonId) || !isStableFinanceId(metricId) ||
        (categoryId && !isStableFinanceId(*categoryId))) {
        return comparisonRejected(Code::malformedStableId, operation);
    }
    const FinanceContractResult<FinancialMetricDefinition> metric =
        FinancialMetricCatalog::lookup(metricId);
    if (!metric || !metric->supportsBasis(basis) ||
        metric->requiresCategoryId() != categoryId.has_value()) {
        return comparisonRejected(Code::invalidRequest, operation, {metricId});
    }
    if (!normalizationAllowedForUnit(normalization.kind(), metric->unit())) {
        return comparisonRejected(Code::unsupportedNormalization, operation, {metricId});
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"comparison");
    if (!registered.isSuccess() || *registered != calculationVersion) {
        return comparisonRejected(Code::calculationVersionMismatch, operation);
    }
    return FinancialComparisonRequest(comparisonId, periods, scope, baselineScope, *metric, basis,
                                      categoryId, normalization, calculationVersion);
}

base::JsonObject FinancialComparisonRequest::toJson() const {
    base::JsonObject json{
        {QStringLiteral("schema_version"), baselineScope_
                                               ? QStringLiteral("financial-comparison-request-v2")
                                               : QStringLiteral("financial-comparison-request-v1")},
        {QStringLiteral("comparison_id"), comparisonId_},
        {QStringLiteral("periods"), periods_.toJson()},
        {QStringLiteral("scope"), scope_.toJson()},
    };
    if (baselineScope_) {
        json.insert(QStringLiteral("baseline_scope"), baselineScope_->toJson());
    }
    json.insert(QStringLiteral("metric_id"), metric_.metricId());
    json.insert(QStringLiteral("unit"), base::enumText(metric_.unit()));
    json.insert(QStringLiteral("basis"), base::enumText(basis_));
    json.insert(QStringLiteral("category_id"),
                categoryId_ ? base::JsonValue(*categoryId_) : base::JsonValue());
    json.insert(QStringLiteral("normalization"), normalization_.toJson());
    json.insert(QStringLiteral("input_policy"), base::enumText(inputPolicy()));
    json.insert(QStringLiteral("calculation_version"), calculationVersion_.toJson());
    return json;
}

}  // namespace corvel::engine
