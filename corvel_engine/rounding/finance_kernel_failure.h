#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"

#include <QString>

#include <expected>

namespace corvel::engine {

enum class FinanceKernelFailureCode {
    ratioOutOfRange,
    overflow,
    calculationVersionMismatch,
    emptyTargets,
    emptyStableId,
    duplicateStableId,
    negativePosition,
    negativeWeight,
    totalWeightZero,
    reconciliationMismatch,
};

inline base::EnumTextTable enumTextTable(FinanceKernelFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {FinanceKernelFailureCode::ratioOutOfRange, "ratio_out_of_range", "ratioOutOfRange"},
        {FinanceKernelFailureCode::overflow, "overflow"},
        {FinanceKernelFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {FinanceKernelFailureCode::emptyTargets, "empty_targets", "emptyTargets"},
        {FinanceKernelFailureCode::emptyStableId, "empty_stable_id", "emptyStableId"},
        {FinanceKernelFailureCode::duplicateStableId, "duplicate_stable_id", "duplicateStableId"},
        {FinanceKernelFailureCode::negativePosition, "negative_position", "negativePosition"},
        {FinanceKernelFailureCode::negativeWeight, "negative_weight", "negativeWeight"},
        {FinanceKernelFailureCode::totalWeightZero, "total_weight_zero", "totalWeightZero"},
        {FinanceKernelFailureCode::reconciliationMismatch, "reconciliation_mismatch",
         "reconciliationMismatch"},
    };
    return {"FinanceKernelFailureCode", texts};
}

// Why apportionment or money rounding refused; it carries no context.
class FinanceKernelFailure {
public:
    FinanceKernelFailure(FinanceKernelFailureCode code, QString operation)
        : code_(code), operation_(std::move(operation)) {}

    FinanceKernelFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }

    // {"code", "operation"}
    base::JsonObject toJson() const;
    // "FinanceKernelFailure(code: <code text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const FinanceKernelFailure&, const FinanceKernelFailure&) = default;

private:
    FinanceKernelFailureCode code_;
    QString operation_;
};

template <class T>
using FinanceKernelResult = std::expected<T, FinanceKernelFailure>;

inline std::unexpected<FinanceKernelFailure> kernelRejected(FinanceKernelFailureCode code,
                                                            const QString& operation) {
    return std::unexpected(FinanceKernelFailure(code, operation));
}

}  // namespace corvel::engine
