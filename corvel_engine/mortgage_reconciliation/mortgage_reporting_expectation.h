#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

namespace corvel::engine {

// A span in which a key must be covered by confirmed cost: an obligation's reviewed coverage.
class MortgageReportingExpectation {
public:
    MortgageReportingExpectation(MortgageReportingKey key, MortgageReportingPeriod period)
        : key_(std::move(key)), period_(std::move(period)) {}

    const MortgageReportingKey& key() const { return key_; }
    const MortgageReportingPeriod& period() const { return period_; }

private:
    MortgageReportingKey key_;
    MortgageReportingPeriod period_;
};

}  // namespace corvel::engine
