#include "corvel_engine/time/local_date.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace corvel::engine {

namespace {

constexpr std::array<int, 12> daysBeforeMonthTable{0,   31,  59,  90,  120, 151,
                                                   181, 212, 243, 273, 304, 334};

std::int64_t daysBeforeYear(int year) {
    const std::int64_t y = year - 1;
    return 365 * y + y / 4 - y / 100 + y / 400;
}

int daysBeforeMonth(int year, int month) {
    return daysBeforeMonthTable[static_cast<std::size_t>(month - 1)] +
           (month > 2 && LocalDate::isLeapYear(year) ? 1 : 0);
}

int digitValue(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - u'0' : -1;
}

// The value of an all-ASCII-digit slice, or -1.
int readDigits(QStringView text) {
    int value = 0;
    for (QChar c : text) {
        const int digit = digitValue(c);
        if (digit < 0) {
            return -1;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool LocalDate::isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int LocalDate::daysInMonthFor(int year, int month) {
    switch (month) {
        case 2:
            return isLeapYear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        default:
            return 0;
    }
}

TemporalResult<LocalDate> LocalDate::create(int year, int month, int day,
                                            const QString& operation) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonthFor(year, month)) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange, operation);
    }
    return LocalDate(year, month, day);
}

TemporalResult<LocalDate> LocalDate::parse(const QString& text, const QString& operation) {
    const QStringView view(text);
    const bool shaped =
        view.size() == 10 && view[4] == QLatin1Char('-') && view[7] == QLatin1Char('-');
    const int year = shaped ? readDigits(view.sliced(0, 4)) : -1;
    const int month = shaped ? readDigits(view.sliced(5, 2)) : -1;
    const int day = shaped ? readDigits(view.sliced(8, 2)) : -1;
    if (year < 0 || month < 0 || day < 0) {
        return temporalRejected(TemporalFailureCode::malformedLocalDate, operation);
    }
    return create(year, month, day, operation);
}

QString LocalDate::toIso8601String() const {
    return QStringLiteral("%1-%2-%3")
        .arg(year_, 4, 10, QLatin1Char('0'))
        .arg(month_, 2, 10, QLatin1Char('0'))
        .arg(day_, 2, 10, QLatin1Char('0'));
}

int LocalDate::compareTo(const LocalDate& other) const {
    const std::int64_t difference = ordinal() - other.ordinal();
    return (difference > 0) - (difference < 0);
}

std::int64_t LocalDate::ordinal() const {
    return daysBeforeYear(year_) + daysBeforeMonth(year_, month_) + day_;
}

LocalDate LocalDate::fromOrdinal(std::int64_t ordinal) {
    // The last year whose January 1 is on or before the ordinal.
    int low = 1;
    int high = 9999;
    int year = 0;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (daysBeforeYear(middle) + 1 <= ordinal) {
            year = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (year == 0) {
        throw std::logic_error("validated_ordinal_unreachable");
    }
    int dayOfYear = static_cast<int>(ordinal - daysBeforeYear(year));
    int month = 1;
    while (month < 12 && dayOfYear > daysInMonthFor(year, month)) {
        dayOfYear -= daysInMonthFor(year, month);
        ++month;
    }
    return LocalDate(year, month, dayOfYear);
}

std::int64_t LocalDate::daysUntil(const LocalDate& other) const {
    return other.ordinal() - ordinal();
}

TemporalResult<LocalDate> LocalDate::addDays(std::int64_t days, const QString& operation) const {
    // Bounding the step first keeps the sum far from the int64 limits.
    if (days < -maximumOrdinal || days > maximumOrdinal) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange, operation);
    }
    const std::int64_t target = ordinal() + days;
    if (target < 1 || target > maximumOrdinal) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange, operation);
    }
    return fromOrdinal(target);
}

ClampedLocalDate LocalDate::clampedTo(int year, int month) const {
    const int day = std::min(day_, daysInMonthFor(year, month));
    return ClampedLocalDate(LocalDate(year, month, day), day != day_);
}

TemporalResult<ClampedLocalDate> LocalDate::withYearClamped(int year,
                                                            const QString& operation) const {
    if (year < 1 || year > 9999) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange, operation);
    }
    return clampedTo(year, month_);
}

TemporalResult<ClampedLocalDate> LocalDate::withYearMonthClamped(int year, int month) const {
    if (year < 1 || year > 9999 || month < 1 || month > 12) {
        return temporalRejected(TemporalFailureCode::dateOutOfRange,
                                QStringLiteral("period_month_to_date"));
    }
    return clampedTo(year, month);
}

size_t qHash(const LocalDate& date, size_t seed) {
    return qHashMulti(seed, date.year(), date.month(), date.day());
}

LocalDateSequence::Iterator& LocalDateSequence::Iterator::operator++() {
    --remaining_;
    // The date after the last one is never formed, so a sequence may end on 9999-12-31.
    if (remaining_ > 0) {
        if (current_.day_ < current_.daysInMonth()) {
            current_ = LocalDate(current_.year_, current_.month_, current_.day_ + 1);
        } else if (current_.month_ < 12) {
            current_ = LocalDate(current_.year_, current_.month_ + 1, 1);
        } else {
            current_ = LocalDate(current_.year_ + 1, 1, 1);
        }
    }
    return *this;
}

}  // namespace corvel::engine
