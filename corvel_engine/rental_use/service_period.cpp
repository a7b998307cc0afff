#include "corvel_engine/rental_use/service_period.h"

namespace corvel::engine {

TemporalResult<ServicePeriod> ServicePeriod::create(const LocalDate& start, const LocalDate& end) {
    TemporalResult<InclusiveDateRange> range =
        InclusiveDateRange::create(start, end, QStringLiteral("service_period_create"));
    if (!range) {
        return std::unexpected(range.error());
    }
    return ServicePeriod(std::move(*range));
}

base::JsonObject ServicePeriod::toJson() const {
    return base::JsonObject{
        {QStringLiteral("kind"), QStringLiteral("explicit_inclusive_service_period")},
        {QStringLiteral("range"), range_.toJson()},
    };
}

}  // namespace corvel::engine
