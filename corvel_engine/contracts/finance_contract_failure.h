#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_failure_code.h"

#include <QMap>
#include <QString>

namespace corvel::engine {

// Why a contract factory or catalog lookup refused. The safe context holds
// only non-sensitive facts; the engine itself always leaves it empty.
class FinanceContractFailure {
public:
    FinanceContractFailure(FinanceContractFailureCode code, QString operation,
                           QMap<QString, QString> safeContext = {})
        : code_(code), operation_(std::move(operation)), safeContext_(std::move(safeContext)) {}

    FinanceContractFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QMap<QString, QString>& safeContext() const { return safeContext_; }

    // {"code", "operation", "safe_context"}
    base::JsonObject toJson() const;
    QString toString() const;

    friend bool operator==(const FinanceContractFailure&, const FinanceContractFailure&) = default;

private:
    FinanceContractFailureCode code_;
    QString operation_;
    QMap<QString, QString> safeContext_;
};

}  // namespace corvel::engine
