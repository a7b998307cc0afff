#include "corvel_engine/time/temporal_failure.h"

namespace corvel::engine {

base::JsonObject TemporalFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("operation"), operation_},
    };
}

QString TemporalFailure::toString() const {
    return QStringLiteral("TemporalFailure(code: ") + base::enumText(code_) +
           QStringLiteral(", operation: ") + operation_ + QLatin1Char(')');
}

size_t qHash(const TemporalFailure& failure, size_t seed) {
    return qHashMulti(seed, static_cast<int>(failure.code()), failure.operation());
}

}  // namespace corvel::engine
