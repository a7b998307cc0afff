#include "corvel_engine/time/inclusive_date_range.h"

namespace corvel::engine {

TemporalResult<InclusiveDateRange> InclusiveDateRange::create(const LocalDate& start,
                                                              const LocalDate& end,
                                                              const QString& operation) {
    if (start > end) {
        return temporalRejected(TemporalFailureCode::invalidDateRange, operation);
    }
    return InclusiveDateRange(start, end);
}

base::JsonObject InclusiveDateRange::toJson() const {
    return base::JsonObject{
        {QStringLiteral("start"), start_.toIso8601String()},
        {QStringLiteral("end"), end_.toIso8601String()},
        {QStringLiteral("inclusive_date_count"), inclusiveDateCount()},
    };
}

size_t qHash(const InclusiveDateRange& range, size_t seed) {
    return qHashMulti(seed, range.start(), range.end());
}

}  // namespace corvel::engine
