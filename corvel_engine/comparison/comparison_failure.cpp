#include "corvel_engine/comparison/comparison_failure.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject ComparisonFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("operation"), operation_},
        {QStringLiteral("safe_ids"), jsonTextList(safeIds_)},
    };
}

QString ComparisonFailure::toString() const {
    return QStringLiteral("ComparisonFailure(code: %1, operation: %2)")
        .arg(base::enumText(code_), operation_);
}

}  // namespace corvel::engine
