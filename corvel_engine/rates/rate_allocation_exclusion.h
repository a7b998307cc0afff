#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/nightly_rate_vocabulary.h"

#include <QString>

namespace corvel::engine {

// A nightly allocation that was passed in but not counted, and why.
class RateAllocationExclusion {
public:
    RateAllocationExclusion(QString allocationResultId, RateAllocationExclusionCode reason)
        : allocationResultId_(std::move(allocationResultId)), reason_(reason) {}

    const QString& allocationResultId() const { return allocationResultId_; }
    RateAllocationExclusionCode reason() const { return reason_; }

    // {"allocation_result_id", "reason_code"}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("allocation_result_id"), allocationResultId_},
            {QStringLiteral("reason_code"), base::enumText(reason_)},
        };
    }

    friend bool operator==(const RateAllocationExclusion&,
                           const RateAllocationExclusion&) = default;

private:
    QString allocationResultId_;
    RateAllocationExclusionCode reason_;
};

}  // namespace corvel::engine
