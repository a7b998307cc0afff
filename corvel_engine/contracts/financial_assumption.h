#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// An assumption a metric result states about how it was computed.
class FinancialAssumption {
public:
    // Refuses a code that is not a stable finance id or a message key that is
    // not a stable message key {invalidResult, "financial_assumption_create"}.
    static FinanceContractResult<FinancialAssumption> create(const QString& code,
                                                             const QString& messageKey);

    const QString& code() const { return code_; }
    const QString& messageKey() const { return messageKey_; }
    // Always empty for the assumptions the engine makes.
    const QList<QString>& affectedIds() const { return affectedIds_; }

    // {"code", "message_key", "affected_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialAssumption&, const FinancialAssumption&) = default;

private:
    FinancialAssumption(QString code, QString messageKey)
        : code_(std::move(code)), messageKey_(std::move(messageKey)) {}

    QString code_;
    QString messageKey_;
    QList<QString> affectedIds_;
};

}  // namespace corvel::engine
