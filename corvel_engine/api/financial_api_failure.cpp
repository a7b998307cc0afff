#include "corvel_engine/api/financial_api_failure.h"

#include "corvel_engine/contracts/json_text_list.h"

#include <algorithm>

namespace corvel::engine {

FinancialApiFailure::FinancialApiFailure(FinancialApiFailureCode code, QString operation,
                                         std::optional<QString> sourceCode, QList<QString> safeIds)
    : code_(code),
      operation_(std::move(operation)),
      sourceCode_(std::move(sourceCode)),
      safeIds_(std::move(safeIds)) {
    std::sort(safeIds_.begin(), safeIds_.end());
    safeIds_.erase(std::unique(safeIds_.begin(), safeIds_.end()), safeIds_.end());
}

QString FinancialApiFailure::labelKey() const {
    return QStringLiteral("finance.api.failure.") + base::enumText(code_) +
           QStringLiteral(".label");
}

QString FinancialApiFailure::helpKey() const {
    return QStringLiteral("finance.api.failure.") + base::enumText(code_) + QStringLiteral(".help");
}

base::JsonObject FinancialApiFailure::toJson() const {
    return base::JsonObject{
        {"code", base::enumText(code_)},
        {"operation", operation_},
        {"source_code", sourceCode_ ? base::JsonValue(*sourceCode_) : base::JsonValue()},
        {"safe_ids", jsonTextList(safeIds_)},
        {"label_key", labelKey()},
        {"help_key", helpKey()}};
}

}  // namespace corvel::engine
