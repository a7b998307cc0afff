#pragma once

#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/time/period_kinds.h"

#include <optional>

namespace corvel::engine {

// The period a caller asks for, before resolution into calendar dates.
class RequestedFinancialPeriod {
public:
    // Operation "requested_financial_period_create": "invalid_period" unless
    // `custom` has both explicit dates with start <= end and every other preset has none.
    static FinanceContractResult<RequestedFinancialPeriod> create(
        PeriodPreset preset, PeriodSource source, const LocalDate& requestedAsOfDate,
        const std::optional<LocalDate>& explicitStart = std::nullopt,
        const std::optional<LocalDate>& explicitEnd = std::nullopt);

    PeriodPreset preset() const { return preset_; }
    PeriodSource source() const { return source_; }
    const LocalDate& requestedAsOfDate() const { return requestedAsOfDate_; }
    const std::optional<LocalDate>& explicitStart() const { return explicitStart_; }
    const std::optional<LocalDate>& explicitEnd() const { return explicitEnd_; }

    // {"preset", "source", "requested_as_of_date", "explicit_start", "explicit_end"}
    base::JsonObject toJson() const;

    friend bool operator==(const RequestedFinancialPeriod&,
                           const RequestedFinancialPeriod&) = default;

private:
    RequestedFinancialPeriod(PeriodPreset preset, PeriodSource source, LocalDate requestedAsOfDate,
                             std::optional<LocalDate> explicitStart,
                             std::optional<LocalDate> explicitEnd)
        : preset_(preset),
          source_(source),
          requestedAsOfDate_(requestedAsOfDate),
          explicitStart_(explicitStart),
          explicitEnd_(explicitEnd) {}

    PeriodPreset preset_;
    PeriodSource source_;
    LocalDate requestedAsOfDate_;
    std::optional<LocalDate> explicitStart_;
    std::optional<LocalDate> explicitEnd_;
};

}  // namespace corvel::engine
