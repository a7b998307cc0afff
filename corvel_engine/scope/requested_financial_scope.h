#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/scope/financial_scope_kind.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// A financial scope as the user or caller asked for it.
class RequestedFinancialScope {
public:
    // Targets are made canonical before they are counted: portfolio takes none,
    // property and propertyGroup exactly one, the selected kinds at least one.
    // Refusal: {invalidScope, "requested_financial_scope_create"}.
    static FinanceContractResult<RequestedFinancialScope> create(
        FinancialScopeKind kind, const QList<QString>& targetIds = {});

    FinancialScopeKind kind() const { return kind_; }
    const QList<QString>& targetIds() const { return targetIds_; }

    // {"kind", "target_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RequestedFinancialScope&,
                           const RequestedFinancialScope&) = default;

private:
    RequestedFinancialScope(FinancialScopeKind kind, QList<QString> targetIds)
        : kind_(kind), targetIds_(std::move(targetIds)) {}

    FinancialScopeKind kind_;
    QList<QString> targetIds_;
};

}  // namespace corvel::engine
