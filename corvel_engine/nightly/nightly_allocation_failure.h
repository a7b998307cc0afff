#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// Why a nightly line, request or allocation was refused. The safe ids name
// records (usually the stay), never amounts.
class NightlyAllocationFailure {
public:
    NightlyAllocationFailure(NightlyAllocationFailureCode code, QString operation,
                             QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    NightlyAllocationFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const;
    // "NightlyAllocationFailure(code: <wire text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const NightlyAllocationFailure&,
                           const NightlyAllocationFailure&) = default;

private:
    NightlyAllocationFailureCode code_;
    QString operation_;
    QList<QString> safeIds_;
};

// NightlyAllocationSuccess (the value) or NightlyAllocationRejected (the failure).
template <class T>
using NightlyAllocationResult = std::expected<T, NightlyAllocationFailure>;

inline std::unexpected<NightlyAllocationFailure> nightlyAllocationRejected(
    NightlyAllocationFailureCode code, const char* operation, QList<QString> safeIds = {}) {
    return std::unexpected(
        NightlyAllocationFailure(code, QString::fromLatin1(operation), std::move(safeIds)));
}

}  // namespace corvel::engine
