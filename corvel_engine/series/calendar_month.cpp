#include "corvel_engine/series/calendar_month.h"

namespace corvel::engine {

QString CalendarMonth::id() const {
    return QStringLiteral("%1-%2").arg(year_, 4, 10, QChar(u'0')).arg(month_, 2, 10, QChar(u'0'));
}

LocalDate CalendarMonth::start() const {
    return LocalDate::create(year_, month_, 1).value();
}

LocalDate CalendarMonth::end() const {
    return start().endOfMonth();
}

int CalendarMonth::compareTo(const CalendarMonth& other) const {
    const std::strong_ordering order = *this <=> other;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

base::JsonObject CalendarMonth::toJson() const {
    return base::JsonObject{{"month_id", id()},
                            {"year", year_},
                            {"month", month_},
                            {"calendar_start", start().toIso8601String()},
                            {"calendar_end", end().toIso8601String()}};
}

size_t qHash(const CalendarMonth& month, size_t seed) {
    return qHashMulti(seed, month.year(), month.month());
}

}  // namespace corvel::engine
