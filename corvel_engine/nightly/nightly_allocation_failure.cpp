#include "corvel_engine/nightly/nightly_allocation_failure.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject NightlyAllocationFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), wireText(code_)},
        {QStringLiteral("operation"), operation_},
        {QStringLiteral("safe_ids"), jsonTextList(safeIds_)},
    };
}

QString NightlyAllocationFailure::toString() const {
    return QStringLiteral("NightlyAllocationFailure(code: %1, operation: %2)")
        .arg(wireText(code_), operation_);
}

}  // namespace corvel::engine
