#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/scope/resolved_financial_scope.h"
#include "corvel_engine/time/requested_financial_period.h"
#include "corvel_engine/time/resolved_period.h"
#include "corvel_engine/version/calculation_version.h"
#include "corvel_engine/vocabulary/financial_basis.h"

#include <QString>

#include <optional>

namespace corvel::engine {

// The validated question to compute one catalog metric over one scope and
// period, on one basis, under the "financial-metrics" calculation version.
class FinancialMetricRequest {
public:
    // Operation "financial_metric_request_create", checked in this order:
    // request id and any category id stable (invalidRequest), the metric in the
    // catalog (its unknownMetric passed on), the basis supported
    // (unsupportedBasis), a category id exactly when the metric requires one
    // (invalidRequest), the registered "financial-metrics" version
    // (calculationVersionMismatch). Scope and periods are taken as given.
    static FinanceContractResult<FinancialMetricRequest> create(
        FinancialBasis basis, const CalculationVersion& calculationVersion, const QString& metricId,
        const QString& requestId, const RequestedFinancialPeriod& requestedPeriod,
        const ResolvedPeriod& resolvedPeriod, const ResolvedFinancialScope& scope,
        const std::optional<QString>& categoryId = std::nullopt);

    const QString& requestId() const { return requestId_; }
    const ResolvedFinancialScope& scope() const { return scope_; }
    const RequestedFinancialPeriod& requestedPeriod() const { return requestedPeriod_; }
    const ResolvedPeriod& resolvedPeriod() const { return resolvedPeriod_; }
    const FinancialMetricDefinition& definition() const { return definition_; }
    FinancialBasis basis() const { return basis_; }
    const std::optional<QString>& categoryId() const { return categoryId_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"request_id", "portfolio_id", "scope", "requested_period",
    //  "resolved_period", "metric_id", "unit", "basis", "category_id",
    //  "calculation_version"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialMetricRequest&, const FinancialMetricRequest&) = default;

private:
    FinancialMetricRequest(QString requestId, ResolvedFinancialScope scope,
                           RequestedFinancialPeriod requestedPeriod, ResolvedPeriod resolvedPeriod,
                           FinancialMetricDefinition definition, FinancialBasis basis,
                           std::optional<QString> categoryId, CalculationVersion calculationVersion)
        : requestId_(std::move(requestId)),
          scope_(std::move(scope)),
          requestedPeriod_(std::move(requestedPeriod)),
          resolvedPeriod_(std::move(resolvedPeriod)),
          definition_(std::move(definition)),
          basis_(basis),
          categoryId_(std::move(categoryId)),
          calculationVersion_(std::move(calculationVersion)) {}

    QString requestId_;
    ResolvedFinancialScope scope_;
    RequestedFinancialPeriod requestedPeriod_;
    ResolvedPeriod resolvedPeriod_;
    FinancialMetricDefinition definition_;
    FinancialBasis basis_;
    std::optional<QString> categoryId_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
