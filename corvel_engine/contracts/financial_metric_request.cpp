#include "corvel_engine/contracts/financial_metric_request.h"

#include "corvel_engine/catalog/financial_metric_catalog.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

namespace corvel::engine {

FinanceContractResult<FinancialMetricRequest> FinancialMetricRequest::create(
    FinancialBasis basis, const CalculationVersion& calculationVersion, const QString& metricId,
    const QString& requestId, const RequestedFinancialPeriod& requestedPeriod,
    const ResolvedPeriod& resolvedPeriod, const ResolvedFinancialScope& scope,
    const std::optional<QString>& categoryId) {
    constexpr const char* operation = "financial_metric_request_create";
    if (!isStableFinanceId(requestId) || (categoryId && !isStableFinanceId(*categoryId))) {
        return financeContractRejected(FinanceContractFailureCode::invalidRequest, operation);
    }
    FinanceContractResult<FinancialMetricDefinition> definition =
        FinancialMetricCatalog::lookup(metricId);
    if (!definition) {
        return std::unexpected(definition.error());
    }
    if (!definition->supportsBasis(basis)) {
        return financeContractRejected(FinanceContractFailureCode::unsupportedBasis, operation);
    }
    if (definition->requiresCategoryId() != categoryId.has_value()) {
        return financeContractRejected(FinanceContractFailureCode::invalidRequest, operation);
    }
    if (calculationVersion !=
        CalculationVersionRegistry::lookupById(u"financial-metrics").value()) {
        return financeContractRejected(FinanceContractFailureCode::calculationVersionMismatch,
                                       operation);
    }
    return FinancialMetricRequest(requestId, scope, requestedPeriod, resolvedPeriod,
                                  std::move(*definition), basis, categoryId, calculationVersion);
}

base::JsonObject FinancialMetricRequest::toJson() const {
    return base::JsonObject{
        {"request_id", requestId_},
        {"portfolio_id", scope_.portfolioId()},
        {"scope", scope_.toJson()},
        {"requested_period", requestedPeriod_.toJson()},
        {"resolved_period", resolvedPeriod_.toJson()},
        {"metric_id", definition_.metricId()},
        {"unit", base::enumText(definition_.unit())},
        {"basis", base::enumText(basis_)},
        {"category_id", categoryId_ ? base::JsonValue(*categoryId_) : base::JsonValue()},
        {"calculation_version", calculationVersion_.toJson()}};
}

}  // namespace corvel::engine
