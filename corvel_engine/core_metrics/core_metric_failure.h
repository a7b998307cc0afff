#pragma once

#include "corvel_engine/contracts/coded_failure.h"
#include "corvel_engine/vocabulary/core_metric_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why the core metrics engine, one of its factories or the monthly series refused.
class CoreMetricFailure : public CodedFailure<CoreMetricFailureCode> {
public:
    using CodedFailure::CodedFailure;
};

// CoreMetricSuccess (the value) or CoreMetricRejected (the failure).
template <typename T>
using CoreMetricResult = std::expected<T, CoreMetricFailure>;

inline std::unexpected<CoreMetricFailure> coreMetricRejected(CoreMetricFailureCode code,
                                                             const char* operation,
                                                             QList<QString> safeIds = {}) {
    return std::unexpected(
        CoreMetricFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
