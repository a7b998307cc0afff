#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/enum_text.h"

#include <QMap>
#include <QString>

#include <expected>

namespace corvel::engine {

enum class ScalarFailureCode {
    overflow,
    currencyMismatch,
    invalidCurrencyCode,
    missingCurrencyMetadata,
    malformedInput,
    denominatorZero,
    negativeDenominator,
    unsupportedPrecision,
    ratioOutOfRange,
    unrepresentableArea,
    totalAreaNotPositive,
    rentalAreaOutOfRange,
};

template <>
struct EnumTexts<ScalarFailureCode> {
    static constexpr std::string_view typeName = "ScalarFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ScalarFailureCode>, 12> values{{
        {ScalarFailureCode::overflow, "overflow", "overflow"},
        {ScalarFailureCode::currencyMismatch, "currencyMismatch", "currency_mismatch"},
        {ScalarFailureCode::invalidCurrencyCode, "invalidCurrencyCode", "invalid_currency_code"},
        {ScalarFailureCode::missingCurrencyMetadata, "missingCurrencyMetadata",
         "missing_currency_metadata"},
        {ScalarFailureCode::malformedInput, "malformedInput", "malformed_input"},
        {ScalarFailureCode::denominatorZero, "denominatorZero", "denominator_zero"},
        {ScalarFailureCode::negativeDenominator, "negativeDenominator", "negative_denominator"},
        {ScalarFailureCode::unsupportedPrecision, "unsupportedPrecision", "unsupported_precision"},
        {ScalarFailureCode::ratioOutOfRange, "ratioOutOfRange", "ratio_out_of_range"},
        {ScalarFailureCode::unrepresentableArea, "unrepresentableArea", "unrepresentable_area"},
        {ScalarFailureCode::totalAreaNotPositive, "totalAreaNotPositive",
         "total_area_not_positive"},
        {ScalarFailureCode::rentalAreaOutOfRange, "rentalAreaOutOfRange",
         "rental_area_out_of_range"},
    }};
};

// Why a scalar operation refused. The context holds only non-sensitive facts
// (currency and unit codes), never an amount or typed text.
class ScalarFailure {
public:
    ScalarFailure(ScalarFailureCode code, QString operation,
                  QMap<QString, QString> safeContext = {});

    ScalarFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QMap<QString, QString>& safeContext() const { return safeContext_; }

    // {"code", "operation", "safe_context"}
    base::JsonObject toJson() const;
    // "ScalarFailure(code: <code text>, operation: <operation>)"
    QString toString() const;

    friend bool operator==(const ScalarFailure&, const ScalarFailure&) = default;

private:
    ScalarFailureCode code_;
    QString operation_;
    QMap<QString, QString> safeContext_;
};

// The two-case result of every scalar operation: a value (success) or a
// ScalarFailure (rejection).
template <class T>
using ScalarResult = std::expected<T, ScalarFailure>;

inline std::unexpected<ScalarFailure> scalarRejected(ScalarFailureCode code,
                                                     const QString& operation,
                                                     QMap<QString, QString> safeContext = {}) {
    return std::unexpected(ScalarFailure(code, operation, std::move(safeContext)));
}

}  // namespace corvel::engine
