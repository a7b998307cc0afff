#pragma once

#include "corvel_engine/contracts/coded_failure.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why rate analytics, its configuration or the pricing signals refused. Safe
// ids name records (rules, targets, allocations, lines), never amounts.
class RateAnalyticsFailure : public CodedFailure<RateAnalyticsFailureCode> {
public:
    using CodedFailure::CodedFailure;

    // "RateAnalyticsFailure(code: <wire text>, operation: <operation>)"
    QString toString() const { return describe("RateAnalyticsFailure"); }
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
