#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(ScalarFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {ScalarFailureCode::overflow, "overflow"},
        {ScalarFailureCode::currencyMismatch, "currency_mismatch", "currencyMismatch"},
        {ScalarFailureCode::invalidCurrencyCode, "invalid_currency_code", "invalidCurrencyCode"},
        {ScalarFailureCode::missingCurrencyMetadata, "missing_currency_metadata",
         "missingCurrencyMetadata"},
        {ScalarFailureCode::malformedInput, "malformed_input", "malformedInput"},
        {ScalarFailureCode::denominatorZero, "denominator_zero", "denominatorZero"},
        {ScalarFailureCode::negativeDenominator, "negative_denominator", "negativeDenominator"},
        {ScalarFailureCode::unsupportedPrecision, "unsupported_precision", "unsupportedPrecision"},
        {ScalarFailureCode::ratioOutOfRange, "ratio_out_of_range", "ratioOutOfRange"},
        {ScalarFailureCode::unrepresentableArea, "unrepresentable_area", "unrepresentableArea"},
        {ScalarFailureCode::totalAreaNotPositive, "total_area_not_positive",
         "totalAreaNotPositive"},
        {ScalarFailureCode::rentalAreaOutOfRange, "rental_area_out_of_range",
         "rentalAreaOutOfRange"},
    };
    return {"ScalarFailureCode", texts};
}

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
