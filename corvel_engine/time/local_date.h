#pragma once

#include "corvel_engine/time/temporal_failure.h"

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <cstdint>

namespace corvel::engine {

class ClampedLocalDate;

// The engine's calendar date: proleptic Gregorian, 0001-01-01..9999-12-31, with
// arithmetic through day ordinals so that no time zone can shift a date.
class LocalDate {
public:
    static constexpr std::int64_t maximumOrdinal = 3652059;

    // `dateOutOfRange` unless 1 <= year <= 9999, 1 <= month <= 12 and the day exists.
    static TemporalResult<LocalDate> create(
        int year, int month, int day,
        const QString& operation = QStringLiteral("local_date_create"));
    // Exactly "YYYY-MM-DD"; otherwise `malformedLocalDate`.
    static TemporalResult<LocalDate> parse(
        const QString& text, const QString& operation = QStringLiteral("local_date_parse"));
    // 28..31 for a month of 1..12, 0 otherwise.
    static int daysInMonthFor(int year, int month);
    static bool isLeapYear(int year);

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }

    QString toIso8601String() const;
    QString toJson() const { return toIso8601String(); }
    QString toString() const { return toIso8601String(); }

    int compareTo(const LocalDate& other) const;
    // Signed days from this date to the other.
    std::int64_t daysUntil(const LocalDate& other) const;
    // `dateOutOfRange` when the result leaves 0001-01-01..9999-12-31.
    TemporalResult<LocalDate> addDays(
        std::int64_t days, const QString& operation = QStringLiteral("local_date_add_days")) const;

    int daysInMonth() const { return daysInMonthFor(year_, month_); }
    LocalDate startOfMonth() const { return LocalDate(year_, month_, 1); }
    LocalDate endOfMonth() const { return LocalDate(year_, month_, daysInMonth()); }
    LocalDate startOfYear() const { return LocalDate(year_, 1, 1); }
    LocalDate endOfYear() const { return LocalDate(year_, 12, 31); }
    bool isEndOfMonth() const { return day_ == daysInMonth(); }

    // The same month and day in another year, the day lowered to fit; a year
    // outside 1..9999 is `dateOutOfRange` under the operation.
    TemporalResult<ClampedLocalDate> withYearClamped(int year, const QString& operation) const;
    // The same day in another month and year, lowered to fit; a year outside
    // 1..9999 or a month outside 1..12 is `dateOutOfRange` under "period_month_to_date".
    TemporalResult<ClampedLocalDate> withYearMonthClamped(int year, int month) const;

    friend bool operator==(const LocalDate&, const LocalDate&) = default;
    // Field order is year, month, day, so this is the calendar (ordinal) order.
    friend std::strong_ordering operator<=>(const LocalDate&, const LocalDate&) = default;

private:
    LocalDate(int year, int month, int day) : year_(year), month_(month), day_(day) {}
    std::int64_t ordinal() const;
    // Only for an ordinal already known to be in 1..maximumOrdinal.
    static LocalDate fromOrdinal(std::int64_t ordinal);
    ClampedLocalDate clampedTo(int year, int month) const;

    int year_;
    int month_;
    int day_;

    friend class LocalDateSequence;
};

size_t qHash(const LocalDate& date, size_t seed = 0);

// A date and whether its day had to be lowered to fit the target month.
class ClampedLocalDate {
public:
    ClampedLocalDate(LocalDate date, bool clamped) : date_(date), clamped_(clamped) {}

    const LocalDate& date() const { return date_; }
    bool clamped() const { return clamped_; }

    friend bool operator==(const ClampedLocalDate&, const ClampedLocalDate&) = default;

private:
    LocalDate date_;
    bool clamped_;
};

// A lazy, restartable sequence of consecutive dates: iterating computes each date
// from the previous one.
class LocalDateSequence {
public:
    class Iterator {
    public:
        using value_type = LocalDate;
        using difference_type = std::ptrdiff_t;

        Iterator() : current_(1, 1, 1) {}
        const LocalDate& operator*() const { return current_; }
        const LocalDate* operator->() const { return &current_; }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.remaining_ == b.remaining_;
        }

    private:
        friend class LocalDateSequence;
        Iterator(LocalDate current, std::int64_t remaining)
            : current_(current), remaining_(remaining) {}
        LocalDate current_;
        std::int64_t remaining_ = 0;
    };

    // `count` consecutive dates from `first`; the caller guarantees they exist.
    LocalDateSequence(LocalDate first, std::int64_t count) : first_(first), count_(count) {}

    Iterator begin() const { return Iterator(first_, count_); }
    Iterator end() const { return Iterator(first_, 0); }
    std::int64_t size() const { return count_; }

private:
    LocalDate first_;
    std::int64_t count_;
};

}  // namespace corvel::engine
