#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why the operational metrics engine, one of its factories or the category
// distribution refused.
class OperationalMetricFailure {
public:
    OperationalMetricFailure(OperationalMetricFailureCode code, QString operation,
                             QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    OperationalMetricFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const OperationalMetricFailure&,
                           const OperationalMetricFailure&) = default;

private:
    OperationalMetricFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
};

// OperationalMetricSuccess (the value) or OperationalMetricRejected (the failure).
template <typename T>
using OperationalMetricResult = std::expected<T, OperationalMetricFailure>;

inline std::unexpected<OperationalMetricFailure> operationalRejected(
    OperationalMetricFailureCode code, const char* operation, QList<QString> safeIds = {}) {
    return std::unexpected(
        OperationalMetricFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
