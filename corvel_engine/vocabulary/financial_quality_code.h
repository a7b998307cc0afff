#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/financial_result_severity.h"

#include <QString>

namespace corvel::engine {

class FinancialResultCodeCatalog;

// How far a metric value can be trusted; also the code of a notice. Only the
// catalog makes these.
class FinancialQualityCode {
public:
    const QString& code() const { return code_; }
    FinancialResultSeverity severity() const { return severity_; }
    // Whether a result of this quality may carry a value.
    bool numericValueAllowed() const { return numericValueAllowed_; }

    QString labelKey() const;
    QString helpKey() const;

    // {"code", "severity", "numeric_value_allowed", "label_key", "help_key"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialQualityCode&, const FinancialQualityCode&) = default;

private:
    friend class FinancialResultCodeCatalog;

    FinancialQualityCode(QString code, FinancialResultSeverity severity, bool numericValueAllowed)
        : code_(std::move(code)), severity_(severity), numericValueAllowed_(numericValueAllowed) {}

    QString code_;
    FinancialResultSeverity severity_;
    bool numericValueAllowed_;
};

}  // namespace corvel::engine
