#include "corvel_engine/version/version_failure.h"

namespace corvel::engine {

base::JsonObject VersionFailure::toJson() const {
    return base::JsonObject{{"code", base::enumText(code_)}, {"operation", operation_}};
}

QString VersionFailure::toString() const {
    return QStringLiteral("VersionFailure(code: ") + base::enumText(code_) +
           QStringLiteral(", operation: ") + operation_ + QLatin1Char(')');
}

}  // namespace corvel::engine
