#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// One dated portion of a yearly confirmed amount: a month of a premium schedule or a segment of
// a yearly rental share. A confirmation's cost schedule is its ordered list of portions.
class MortgageReportingCostPortion {
public:
    MortgageReportingCostPortion(MortgageReportingPeriod period, std::int64_t amountMinor,
                                 std::optional<std::int64_t> allocatedMinor,
                                 std::optional<QString> allocationVersion)
        : period_(std::move(period)),
          amountMinor_(amountMinor),
          allocatedMinor_(allocatedMinor),
          allocationVersion_(std::move(allocationVersion)) {}

    const MortgageReportingPeriod& period() const { return period_; }
    std::int64_t amountMinor() const { return amountMinor_; }
    const std::optional<std::int64_t>& allocatedMinor() const { return allocatedMinor_; }
    const std::optional<QString>& allocationVersion() const { return allocationVersion_; }

private:
    MortgageReportingPeriod period_;
    std::int64_t amountMinor_;
    std::optional<std::int64_t> allocatedMinor_;
    std::optional<QString> allocationVersion_;
};

}  // namespace corvel::engine
