#include "corvel_engine/scalars/scalar_failure.h"

namespace corvel::engine {

ScalarFailure::ScalarFailure(ScalarFailureCode code, QString operation,
                             QMap<QString, QString> safeContext)
    : code_(code), operation_(std::move(operation)), safeContext_(std::move(safeContext)) {}

base::JsonObject ScalarFailure::toJson() const {
    base::JsonObject context;
    for (auto it = safeContext_.cbegin(); it != safeContext_.cend(); ++it) {
        context.insert(it.key(), it.value());
    }
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("operation"), operation_},
        {QStringLiteral("safe_context"), std::move(context)},
    };
}

QString ScalarFailure::toString() const {
    return QStringLiteral("ScalarFailure(code: ") + base::enumText(code_) +
           QStringLiteral(", operation: ") + operation_ + QLatin1Char(')');
}

}  // namespace corvel::engine
