#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/vocabulary/financial_quality_code.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// A warning shown beside a metric value: a quality code, the message key the
// interface shows, and the ids of the records it concerns.
class FinancialNotice {
public:
    // Operation "financial_notice_create": the lookup's unknownQualityCode is
    // passed on; a message key that is not a stable message key or affected ids
    // that are not stable finance ids give malformedMessageKey.
    static FinanceContractResult<FinancialNotice> create(const QList<QString>& affectedIds,
                                                         const QString& code,
                                                         const QString& messageKey);

    const FinancialQualityCode& code() const { return code_; }
    const QString& messageKey() const { return messageKey_; }
    // Distinct and sorted by code unit.
    const QList<QString>& affectedIds() const { return affectedIds_; }

    // {"code", "severity", "message_key", "affected_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialNotice&, const FinancialNotice&) = default;

private:
    FinancialNotice(FinancialQualityCode code, QString messageKey, QList<QString> affectedIds)
        : code_(std::move(code)),
          messageKey_(std::move(messageKey)),
          affectedIds_(std::move(affectedIds)) {}

    FinancialQualityCode code_;
    QString messageKey_;
    QList<QString> affectedIds_;
};

}  // namespace corvel::engine
