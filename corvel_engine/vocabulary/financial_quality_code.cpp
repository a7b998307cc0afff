#include "corvel_engine/vocabulary/financial_quality_code.h"

namespace corvel::engine {

QString FinancialQualityCode::labelKey() const {
    return QStringLiteral("finance.quality.") + code_ + QStringLiteral(".label");
}

QString FinancialQualityCode::helpKey() const {
    return QStringLiteral("finance.quality.") + code_ + QStringLiteral(".help");
}

base::JsonObject FinancialQualityCode::toJson() const {
    return base::JsonObject{{"code", code_},
                            {"severity", base::enumText(severity_)},
                            {"numeric_value_allowed", numericValueAllowed_},
                            {"label_key", labelKey()},
                            {"help_key", helpKey()}};
}

}  // namespace corvel::engine
