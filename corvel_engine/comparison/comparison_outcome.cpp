#include "corvel_engine/comparison/comparison_outcome.h"

namespace corvel::engine {

QString labelKey(ComparisonWarningCode code) {
    return QStringLiteral("finance.comparison.") + base::enumText(code) + QStringLiteral(".label");
}

QString helpKey(ComparisonWarningCode code) {
    return QStringLiteral("finance.comparison.") + base::enumText(code) + QStringLiteral(".help");
}

base::JsonObject comparisonWarningJson(ComparisonWarningCode code) {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code)},
        {QStringLiteral("label_key"), labelKey(code)},
        {QStringLiteral("help_key"), helpKey(code)},
    };
}

}  // namespace corvel::engine
