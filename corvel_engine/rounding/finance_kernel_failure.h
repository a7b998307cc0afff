#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<FinanceKernelFailureCode> {
    static constexpr std::string_view typeName = "FinanceKernelFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinanceKernelFailureCode>, 10> values{{
        {FinanceKernelFailureCode::ratioOutOfRange, "ratioOutOfRange", "ratio_out_of_range"},
        {FinanceKernelFailureCode::overflow, "overflow", "overflow"},
        {FinanceKernelFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {FinanceKernelFailureCode::emptyTargets, "emptyTargets", "empty_targets"},
        {FinanceKernelFailureCode::emptyStableId, "emptyStableId", "empty_stable_id"},
        {FinanceKernelFailureCode::duplicateStableId, "duplicateStableId", "duplicate_stable_id"},
        {FinanceKernelFailureCode::negativePosition, "negativePosition", "negative_position"},
        {FinanceKernelFailureCode::negativeWeight, "negativeWeight", "negative_weight"},
        {FinanceKernelFailureCode::totalWeightZero, "totalWeightZero", "total_weight_zero"},
        {FinanceKernelFailureCode::reconciliationMismatch, "reconciliationMismatch",
         "reconciliation_mismatch"},
    }};
};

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
