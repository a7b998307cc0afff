#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::engine {

// The "Date range" choice of the period comparison page.
enum class ComparisonPeriodPresetChoice {
    calendarYears,
    calendarMonths,
    yearToDate,
    monthToDate,
    priorComparable,
    priorYear,
    custom,
};

inline base::EnumTextTable enumTextTable(ComparisonPeriodPresetChoice) {
    static constexpr base::EnumTextEntry texts[]{
        {ComparisonPeriodPresetChoice::calendarYears, "calendar_years", "calendarYears"},
        {ComparisonPeriodPresetChoice::calendarMonths, "calendar_months", "calendarMonths"},
        {ComparisonPeriodPresetChoice::yearToDate, "year_to_date", "yearToDate"},
        {ComparisonPeriodPresetChoice::monthToDate, "month_to_date", "monthToDate"},
        {ComparisonPeriodPresetChoice::priorComparable, "prior_comparable", "priorComparable"},
        {ComparisonPeriodPresetChoice::priorYear, "prior_year", "priorYear"},
        {ComparisonPeriodPresetChoice::custom, "custom"},
    };
    return {"ComparisonPeriodPresetChoice", texts};
}

// The label the menu shows ("Same dates last year").
QString label(ComparisonPeriodPresetChoice choice);
// The first choice whose code text equals the text exactly.
std::optional<ComparisonPeriodPresetChoice> tryParseComparisonPeriodPresetChoice(QStringView text);

}  // namespace corvel::engine
