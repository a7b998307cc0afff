#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"

#include <algorithm>
#include <stdexcept>

namespace corvel::engine::mortgage_period_set {

namespace {

int periodSetDigits(const QString& text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return value;
}

// Days from 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
std::int64_t periodSetDaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::int64_t epochDay(const domain::LocalDate& date) {
    // The text is always canonical "YYYY-MM-DD".
    const QString& text = date.text();
    return periodSetDaysFromCivil(periodSetDigits(text, 0, 4),
                                  static_cast<unsigned>(periodSetDigits(text, 5, 2)),
                                  static_cast<unsigned>(periodSetDigits(text, 8, 2)));
}

domain::LocalDate fromEpochDay(std::int64_t day) {
    day += 719468;
    const std::int64_t era = (day >= 0 ? day : day - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(day - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    const QString text = QStringLiteral("%1-%2-%3")
                             .arg(year, 4, 10, QChar(u'0'))
                             .arg(month, 2, 10, QChar(u'0'))
                             .arg(dayOfMonth, 2, 10, QChar(u'0'));
    auto date = domain::LocalDate::parse(text);
    if (!date) {
        throw std::invalid_argument("mortgage_reporting_invalid_period");
    }
    return *date;
}

domain::LocalDate dayAfter(const domain::LocalDate& date) {
    return fromEpochDay(epochDay(date) + 1);
}

domain::LocalDate dayBefore(const domain::LocalDate& date) {
    return fromEpochDay(epochDay(date) - 1);
}

QList<MortgageReportingPeriod> merge(const QList<MortgageReportingPeriod>& periods) {
    QList<MortgageReportingPeriod> sorted = periods;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MortgageReportingPeriod& a, const MortgageReportingPeriod& b) {
                         return a.start() < b.start();
                     });
    QList<MortgageReportingPeriod> merged;
    merged.reserve(sorted.size());
    std::int64_t lastEnd = 0;
    for (const MortgageReportingPeriod& period : sorted) {
        if (!merged.isEmpty() && epochDay(period.start()) <= lastEnd + 1) {
            if (merged.last().end() < period.end()) {
                merged.last() = MortgageReportingPeriod(merged.last().start(), period.end());
                lastEnd = epochDay(period.end());
            }
            continue;
        }
        merged.append(period);
        lastEnd = epochDay(period.end());
    }
    return merged;
}

QList<MortgageReportingPeriod> gaps(const QList<MortgageReportingPeriod>& base,
                                    const QList<MortgageReportingPeriod>& covering) {
    const QList<MortgageReportingPeriod> remaining = merge(base);
    const QList<MortgageReportingPeriod> cover = merge(covering);
    // Both lists are ordered and disjoint, so one sweep cuts every covered run out of every
    // remaining period; cutting covering period by covering period gives the same days.
    QList<MortgageReportingPeriod> result;
    qsizetype first = 0;
    for (const MortgageReportingPeriod& period : remaining) {
        while (first < cover.size() && cover[first].end() < period.start()) {
            ++first;
        }
        std::optional<domain::LocalDate> openStart = period.start();
        for (qsizetype c = first; c < cover.size() && !(period.end() < cover[c].start()); ++c) {
            if (*openStart < cover[c].start()) {
                result.append(MortgageReportingPeriod(*openStart, dayBefore(cover[c].start())));
            }
            if (!(cover[c].end() < period.end())) {
                openStart.reset();
                break;
            }
            openStart = dayAfter(cover[c].end());
        }
        if (openStart) {
            result.append(MortgageReportingPeriod(*openStart, period.end()));
        }
    }
    return result;
}

}  // namespace corvel::engine::mortgage_period_set
