#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/time/local_date.h"

#include <QHashFunctions>
#include <QString>

#include <compare>

namespace corvel::engine {

// A month of the calendar, 0001-01 to 9999-12.
class CalendarMonth {
public:
    // The caller passes a year of 1..9999 and a month of 1..12.
    CalendarMonth(int year, int month) : year_(year), month_(month) {}
    static CalendarMonth of(const LocalDate& date) {
        return CalendarMonth(date.year(), date.month());
    }

    int year() const { return year_; }
    int month() const { return month_; }
    // "2024-03"
    QString id() const;
    LocalDate start() const;
    LocalDate end() const;

    int compareTo(const CalendarMonth& other) const;

    // {"month_id", "year", "month", "calendar_start", "calendar_end"}
    base::JsonObject toJson() const;

    friend bool operator==(const CalendarMonth&, const CalendarMonth&) = default;
    friend std::strong_ordering operator<=>(const CalendarMonth&, const CalendarMonth&) = default;

private:
    int year_;
    int month_;
};

size_t qHash(const CalendarMonth& month, size_t seed = 0);

}  // namespace corvel::engine
