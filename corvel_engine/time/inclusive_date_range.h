#pragma once

#include "corvel_engine/time/local_date.h"

namespace corvel::engine {

// A range of dates with both ends included; start is at most end.
class InclusiveDateRange {
public:
    // `invalidDateRange` under the operation when start is after end.
    static TemporalResult<InclusiveDateRange> create(
        const LocalDate& start, const LocalDate& end,
        const QString& operation = QStringLiteral("inclusive_date_range_create"));

    const LocalDate& start() const { return start_; }
    const LocalDate& end() const { return end_; }
    std::int64_t inclusiveDateCount() const { return start_.daysUntil(end_) + 1; }
    bool contains(const LocalDate& date) const { return start_ <= date && date <= end_; }
    // Every date from start to end, in order.
    LocalDateSequence dates() const { return LocalDateSequence(start_, inclusiveDateCount()); }

    // {"start", "end", "inclusive_date_count"}
    base::JsonObject toJson() const;

    friend bool operator==(const InclusiveDateRange&, const InclusiveDateRange&) = default;

private:
    InclusiveDateRange(LocalDate start, LocalDate end) : start_(start), end_(end) {}
    LocalDate start_;
    LocalDate end_;
};

size_t qHash(const InclusiveDateRange& range, size_t seed = 0);

}  // namespace corvel::engine
