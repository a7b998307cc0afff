#include "corvel_engine/time/stay_night_range.h"

namespace corvel::engine {

TemporalResult<StayNightRange> StayNightRange::create(
    const LocalDate& checkIn, const LocalDate& checkOut,
    const PropertyTimeZoneContext& timeZoneContext) {
    if (checkOut <= checkIn) {
        return temporalRejected(TemporalFailureCode::invalidStayNightRange,
                                QStringLiteral("stay_night_range_create"));
    }
    return StayNightRange(checkIn, checkOut, timeZoneContext);
}

base::JsonObject StayNightRange::toJson() const {
    base::JsonArray nightDates;
    nightDates.reserve(static_cast<qsizetype>(nightCount()));
    for (const LocalDate& night : nights()) {
        nightDates.append(night.toIso8601String());
    }
    return base::JsonObject{
        {QStringLiteral("check_in_date"), checkIn_.toIso8601String()},
        {QStringLiteral("check_out_date"), checkOut_.toIso8601String()},
        {QStringLiteral("time_zone_context"), timeZoneContext_.zoneName()},
        {QStringLiteral("night_count"), nightCount()},
        {QStringLiteral("night_dates"), std::move(nightDates)},
    };
}

}  // namespace corvel::engine
