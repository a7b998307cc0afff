#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/core_metric_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why the core metrics engine, one of its factories or the monthly series refused.
class CoreMetricFailure {
public:
    CoreMetricFailure(CoreMetricFailureCode code, QString operation, QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    CoreMetricFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const CoreMetricFailure&, const CoreMetricFailure&) = default;

private:
    CoreMetricFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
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
