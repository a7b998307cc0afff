#include "corvel_engine/ranking/ranking_failure.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject RankingFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), wireText(code_)},
        {QStringLiteral("operation"), operation_},
        {QStringLiteral("safe_ids"), jsonTextList(safeIds_)},
    };
}

QString RankingFailure::toString() const {
    return QStringLiteral("RankingFailure(code: %1, operation: %2)")
        .arg(wireText(code_), operation_);
}

}  // namespace corvel::engine
