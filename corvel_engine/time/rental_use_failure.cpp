#include "corvel_engine/time/rental_use_failure.h"

namespace corvel::engine {

base::JsonObject RentalUseFailure::toJson() const {
    base::JsonArray ids;
    for (const QString& id : safeIds_) {
        ids.append(id);
    }
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("operation"), operation_},
        {QStringLiteral("safe_ids"), std::move(ids)},
    };
}

}  // namespace corvel::engine
