#include "corvel_engine/mortgage_reconciliation/mortgage_premium_schedule.h"

#include "corvel_domain/mortgage/mortgage_category_amount.h"

#include <gmpxx.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace corvel::engine {

namespace {

// A calendar day as year, month and day. The day after the last coverage day may lie one year
// past the last date a domain date can hold, so the arithmetic stays on these fields and only
// real covered days are written back as domain dates.
struct PremiumDay {
    int year;
    int month;
    int day;

    friend auto operator<=>(const PremiumDay&, const PremiumDay&) = default;
};

bool premiumLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int premiumDaysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && premiumLeapYear(year) ? 29 : lengths[month - 1];
}

// Consecutive days differ by one (proleptic Gregorian; years from 0 on).
std::int64_t premiumDayNumber(const PremiumDay& date) {
    const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

// Months are numbered consecutively so that a month's neighbours differ by one.
std::int64_t premiumMonthNumber(const PremiumDay& date) {
    return static_cast<std::int64_t>(date.year) * 12 + (date.month - 1);
}

PremiumDay premiumFirstOfMonth(std::int64_t monthNumber) {
    return {static_cast<int>(monthNumber / 12), static_cast<int>(monthNumber % 12) + 1, 1};
}

PremiumDay premiumNextDay(const PremiumDay& date) {
    if (date.day < premiumDaysInMonth(date.year, date.month)) {
        return {date.year, date.month, date.day + 1};
    }
    return premiumFirstOfMonth(premiumMonthNumber(date) + 1);
}

PremiumDay premiumPreviousDay(const PremiumDay& date) {
    if (date.day > 1) {
        return {date.year, date.month, date.day - 1};
    }
    const PremiumDay first = premiumFirstOfMonth(premiumMonthNumber(date) - 1);
    return {first.year, first.month, premiumDaysInMonth(first.year, first.month)};
}

// The n-th monthly anniversary of the start, always counted from the start itself so that a
// day lowered to fit a short month comes back in the longer months after it.
PremiumDay premiumAnniversary(const PremiumDay& start, std::int64_t n) {
    const PremiumDay first = premiumFirstOfMonth(premiumMonthNumber(start) + n);
    return {first.year, first.month,
            std::min(start.day, premiumDaysInMonth(first.year, first.month))};
}

// A domain date's text is always "YYYY-MM-DD" of a real date.
PremiumDay premiumDayOf(const domain::LocalDate& date) {
    const QString& text = date.text();
    return {text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()};
}

domain::LocalDate premiumDomainDate(const PremiumDay& date) {
    return domain::LocalDate::parse(QStringLiteral("%1-%2-%3")
                                        .arg(date.year, 4, 10, QLatin1Char('0'))
                                        .arg(date.month, 2, 10, QLatin1Char('0'))
                                        .arg(date.day, 2, 10, QLatin1Char('0')))
        .value();
}

std::int64_t premiumToInt64(const mpz_class& value) {
    // The value lies within the amount's own range, so it fits a signed 64-bit integer.
    return static_cast<std::int64_t>(mpz_get_si(value.get_mpz_t()));
}

}  // namespace

std::optional<MortgagePremiumSchedule> MortgagePremiumSchedule::forYearlyCost(
    const domain::MortgageCategoryAmount& amount) {
    if (!domain::supportsYearlyCost(amount.evidence()) || !amount.amountMinor()) {
        return std::nullopt;
    }
    if (amount.coverageStart().isAfter(amount.coverageEnd())) {
        return std::nullopt;
    }
    const PremiumDay start = premiumDayOf(amount.coverageStart());
    const PremiumDay end = premiumNextDay(premiumDayOf(amount.coverageEnd()));
    const std::int64_t firstMonth = premiumMonthNumber(start);
    if (premiumMonthNumber(end) - firstMonth > maximumMonthSpan) {
        return std::nullopt;
    }

    // Weight of each calendar month from the start's month through the last covered day's
    // month, in policy months; GMP keeps every fraction reduced.
    const std::int64_t lastMonth = premiumMonthNumber(premiumPreviousDay(end));
    std::vector<mpq_class> weights(static_cast<std::size_t>(lastMonth - firstMonth + 1));
    mpq_class total = 0;
    PremiumDay policyStart = start;
    for (std::int64_t n = 1; policyStart < end; ++n) {
        const PremiumDay policyEnd = premiumAnniversary(start, n);
        // A policy month cut short by the coverage end still divides by its full length.
        const std::int64_t length = premiumDayNumber(policyEnd) - premiumDayNumber(policyStart);
        const PremiumDay limit = std::min(policyEnd, end);
        PremiumDay cursor = policyStart;
        while (cursor < limit) {
            const std::int64_t month = premiumMonthNumber(cursor);
            const PremiumDay pieceEnd = std::min(premiumFirstOfMonth(month + 1), limit);
            mpq_class share(mpz_class(premiumDayNumber(pieceEnd) - premiumDayNumber(cursor)),
                            mpz_class(length));
            share.canonicalize();
            weights[static_cast<std::size_t>(month - firstMonth)] += share;
            total += share;
            cursor = pieceEnd;
        }
        policyStart = policyEnd;
    }

    const std::int64_t signedAmount = *amount.amountMinor();
    const mpz_class whole = abs(mpz_class(signedAmount));
    std::vector<mpz_class> floors(weights.size());
    std::vector<mpq_class> fractions(weights.size());
    mpz_class remainder = whole;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const mpq_class exact = whole * weights[i] / total;
        mpz_fdiv_q(floors[i].get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());
        fractions[i] = exact - floors[i];
        remainder -= floors[i];
    }
    // The remainder is below the number of months; equal fractional parts keep calendar order.
    std::vector<std::size_t> order(weights.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&fractions](std::size_t a, std::size_t b) {
        return fractions[a] > fractions[b];
    });
    const auto extra = static_cast<std::size_t>(mpz_get_ui(remainder.get_mpz_t()));
    for (std::size_t i = 0; i < extra; ++i) {
        floors[order[i]] += 1;
    }

    QList<MortgagePremiumMonth> months;
    months.reserve(static_cast<qsizetype>(weights.size()));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::int64_t monthNumber = firstMonth + static_cast<std::int64_t>(i);
        const PremiumDay first = premiumFirstOfMonth(monthNumber);
        const PremiumDay next = premiumFirstOfMonth(monthNumber + 1);
        const mpz_class part = signedAmount < 0 ? mpz_class(-floors[i]) : floors[i];
        months.append(MortgagePremiumMonth(
            premiumDomainDate(first), premiumDomainDate(std::max(first, start)),
            premiumDomainDate(premiumPreviousDay(std::min(next, end))), premiumToInt64(part)));
    }
    return MortgagePremiumSchedule(std::move(months));
}

}  // namespace corvel::engine
