#pragma once

#include "corvel_engine/time/resolved_period.h"
#include "corvel_engine/vocabulary/comparison_vocabulary.h"

namespace corvel::engine {

// The two periods a comparison sets side by side: A is the subject, B the baseline.
class ComparisonPeriodPair {
public:
    ComparisonPeriodPairKind kind() const { return kind_; }
    const ResolvedPeriod& periodA() const { return periodA_; }
    const ResolvedPeriod& periodB() const { return periodB_; }
    std::int64_t periodADateCount() const { return periodA_.inclusiveDateCount(); }
    std::int64_t periodBDateCount() const { return periodB_.inclusiveDateCount(); }
    bool equalDateCount() const { return periodADateCount() == periodBDateCount(); }
    bool eitherPartial() const {
        return periodA_.completeness() == PeriodCompleteness::partial ||
               periodB_.completeness() == PeriodCompleteness::partial;
    }

    // {"schema_version", "pair_kind", "side_order", "period_a", "period_b",
    //  "period_a_date_count", "period_b_date_count", "equal_date_count",
    //  "either_partial", "calculation_version"}
    base::JsonObject toJson() const;

    friend bool operator==(const ComparisonPeriodPair&, const ComparisonPeriodPair&) = default;

private:
    friend class ComparisonPeriodPairFactory;

    ComparisonPeriodPair(ComparisonPeriodPairKind kind, ResolvedPeriod periodA,
                         ResolvedPeriod periodB)
        : kind_(kind), periodA_(std::move(periodA)), periodB_(std::move(periodB)) {}

    ComparisonPeriodPairKind kind_;
    ResolvedPeriod periodA_;
    ResolvedPeriod periodB_;
};

}  // namespace corvel::engine
