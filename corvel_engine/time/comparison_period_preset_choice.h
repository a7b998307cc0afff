#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<ComparisonPeriodPresetChoice> {
    static constexpr std::string_view typeName = "ComparisonPeriodPresetChoice";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ComparisonPeriodPresetChoice>, 7> values{{
        {ComparisonPeriodPresetChoice::calendarYears, "calendarYears", "calendar_years"},
        {ComparisonPeriodPresetChoice::calendarMonths, "calendarMonths", "calendar_months"},
        {ComparisonPeriodPresetChoice::yearToDate, "yearToDate", "year_to_date"},
        {ComparisonPeriodPresetChoice::monthToDate, "monthToDate", "month_to_date"},
        {ComparisonPeriodPresetChoice::priorComparable, "priorComparable", "prior_comparable"},
        {ComparisonPeriodPresetChoice::priorYear, "priorYear", "prior_year"},
        {ComparisonPeriodPresetChoice::custom, "custom", "custom"},
    }};
};

// The label the menu shows ("Same dates last year").
QString label(ComparisonPeriodPresetChoice choice);
// The first choice whose code text equals the text exactly.
std::optional<ComparisonPeriodPresetChoice> tryParseComparisonPeriodPresetChoice(QStringView text);

}  // namespace corvel::engine
