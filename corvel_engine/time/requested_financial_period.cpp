#include "corvel_engine/time/requested_financial_period.h"

namespace corvel::engine {

namespace {

base::JsonValue optionalDate(const std::optional<LocalDate>& date) {
    return date ? base::JsonValue(date->toIso8601String()) : base::JsonValue();
}

}  // namespace

FinanceContractResult<RequestedFinancialPeriod> RequestedFinancialPeriod::create(
    PeriodPreset preset, PeriodSource source, const LocalDate& requestedAsOfDate,
    const std::optional<LocalDate>& explicitStart, const std::optional<LocalDate>& explicitEnd) {
    const bool valid =
        preset == PeriodPreset::custom
            ? explicitStart.has_value() && explicitEnd.has_value() && *explicitStart <= *explicitEnd
            : !explicitStart.has_value() && !explicitEnd.has_value();
    if (!valid) {
        return financeContractRejected(FinanceContractFailureCode::invalidPeriod,
                                       "requested_financial_period_create");
    }
    return RequestedFinancialPeriod(preset, source, requestedAsOfDate, explicitStart, explicitEnd);
}

base::JsonObject RequestedFinancialPeriod::toJson() const {
    return base::JsonObject{
        {QStringLiteral("preset"), base::enumText(preset_)},
        {QStringLiteral("source"), base::enumText(source_)},
        {QStringLiteral("requested_as_of_date"), requestedAsOfDate_.toIso8601String()},
        {QStringLiteral("explicit_start"), optionalDate(explicitStart_)},
        {QStringLiteral("explicit_end"), optionalDate(explicitEnd_)},
    };
}

}  // namespace corvel::engine
