#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::engine {

// Why the financial facade refused a batch or a query; the engine failure that
// caused it survives as its code text and safe ids.
class FinancialApiFailure {
public:
    // Keeps the safe ids distinct and sorted.
    FinancialApiFailure(FinancialApiFailureCode code, QString operation,
                        std::optional<QString> sourceCode = std::nullopt,
                        QList<QString> safeIds = {});

    FinancialApiFailureCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    const std::optional<QString>& sourceCode() const { return sourceCode_; }
    const QList<QString>& safeIds() const { return safeIds_; }
    QString labelKey() const;
    QString helpKey() const;

    // {"code", "operation", "source_code", "safe_ids", "label_key", "help_key"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialApiFailure&, const FinancialApiFailure&) = default;

private:
    FinancialApiFailureCode code_;
    QString operation_;
    std::optional<QString> sourceCode_;
    QList<QString> safeIds_;
};

// FinancialApiSuccess (the value) or FinancialApiRejected (the failure).
template <typename T>
using FinancialApiOutcome = std::expected<T, FinancialApiFailure>;

inline std::unexpected<FinancialApiFailure> financialApiRejected(
    FinancialApiFailureCode code, const char* operation,
    std::optional<QString> sourceCode = std::nullopt, QList<QString> safeIds = {}) {
    return std::unexpected(FinancialApiFailure(code, QString::fromLatin1(operation),
                                               std::move(sourceCode), std::move(safeIds)));
}

}  // namespace corvel::engine
