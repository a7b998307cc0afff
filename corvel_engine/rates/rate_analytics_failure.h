#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why rate analytics, its configuration or the pricing signals refused. Safe
// ids name records (rules, targets, allocations, lines), never amounts.
class RateAnalyticsFailure {
public:
    RateAnalyticsFailure(RateAnalyticsFailureCode code, QString operation,
                         QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    RateAnalyticsFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;
    // "RateAnalyticsFailure(code: <wire text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const RateAnalyticsFailure&, const RateAnalyticsFailure&) = default;

private:
    RateAnalyticsFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
};

// RateAnalyticsSuccess (the value) or RateAnalyticsRejected (the failure).
template <class T>
using RateAnalyticsOutcome = std::expected<T, RateAnalyticsFailure>;

inline std::unexpected<RateAnalyticsFailure> rateAnalyticsRejected(RateAnalyticsFailureCode code,
                                                                   const char* operation,
                                                                   QList<QString> safeIds = {}) {
    return std::unexpected(
        RateAnalyticsFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
