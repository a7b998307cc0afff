#include "corvel_domain/analysis_configuration_models/local_metric_target_record.h"

#include "corvel_domain/analysis_configuration_models/persisted_analysis_scope.h"
#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"

namespace corvel::domain {
std::expected<LocalMetricTargetRecord, DomainError> LocalMetricTargetRecord::create(Fields fields) {
    const bool monetary = fields.valueKind == TargetValueKind::monetary;
    return record_checks::Checks()
        .require("metricId", !fields.metricId.isEmpty(), QStringLiteral("Must not be empty."))
        .require("scope", isAnalysisScopeKind(fields.scope.kind()),
                 QStringLiteral("Must be the portfolio, a property group or a property."))
        .require("valueScale", fields.valueScale >= 1 && fields.valueScale <= kMaximumValueScale,
                 QStringLiteral("Must be between 1 and 1000000000."))
        .require("currencyCode", !monetary || fields.currencyCode.has_value(),
                 QStringLiteral("A monetary target needs its currency."))
        .require("currencyCode",
                 !fields.currencyCode || configuration_rules::isCurrencyCode(*fields.currencyCode),
                 QStringLiteral("Must be three capital letters."))
        .finish(LocalMetricTargetRecord(std::move(fields)));
}

base::BigRational LocalMetricTargetRecord::value() const {
    return base::BigRational(fields_.valueNumerator, fields_.valueScale);
}

}  // namespace corvel::domain
