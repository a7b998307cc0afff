#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why a comparison, its request or its periods were refused. Safe ids name the
// metric at most, never an amount.
class ComparisonFailure {
public:
    ComparisonFailure(ComparisonFailureCode code, QString operation, QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    ComparisonFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;
    // "ComparisonFailure(code: <wire text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const ComparisonFailure&, const ComparisonFailure&) = default;

private:
    ComparisonFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
};

// ComparisonSuccess (the value) or ComparisonRejected (the failure).
template <class T>
using ComparisonResult = std::expected<T, ComparisonFailure>;

inline std::unexpected<ComparisonFailure> comparisonRejected(ComparisonFailureCode code,
                                                             const QString& operation,
                                                             QList<QString> safeIds = {}) {
    return std::unexpected(ComparisonFailure(code, operation, std::move(safeIds)));
}

}  // namespace corvel::engine
