#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

namespace corvel::engine {

enum class PeriodPreset {
    calendarYear,
    calendarMonth,
    yearToDate,
    monthToDate,
    priorEqualDateCount,
    samePriorYear,
    custom,
};

// The presets whose resolved period always carries equivalent-elapsed metadata.
constexpr bool isEquivalentElapsedPreset(PeriodPreset preset) {
    return preset == PeriodPreset::monthToDate || preset == PeriodPreset::yearToDate ||
           preset == PeriodPreset::samePriorYear || preset == PeriodPreset::priorEqualDateCount;
}

enum class PeriodSource {
    fixed,
    rolling,
};

enum class PeriodCompleteness {
    full,
    partial,
};

enum class ElapsedDateCountRelation {
    equal,
    unequal,
};

template <>
struct EnumTexts<PeriodPreset> {
    static constexpr std::string_view typeName = "PeriodPreset";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<PeriodPreset>, 7> values{{
        {PeriodPreset::calendarYear, "calendarYear", "calendar_year"},
        {PeriodPreset::calendarMonth, "calendarMonth", "calendar_month"},
        {PeriodPreset::yearToDate, "yearToDate", "year_to_date"},
        {PeriodPreset::monthToDate, "monthToDate", "month_to_date"},
        {PeriodPreset::priorEqualDateCount, "priorEqualDateCount", "prior_equal_date_count"},
        {PeriodPreset::samePriorYear, "samePriorYear", "same_prior_year"},
        {PeriodPreset::custom, "custom", "custom"},
    }};
};

template <>
struct EnumTexts<PeriodSource> {
    static constexpr std::string_view typeName = "PeriodSource";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<PeriodSource>, 2> values{{
        {PeriodSource::fixed, "fixed", "fixed"},
        {PeriodSource::rolling, "rolling", "rolling"},
    }};
};

template <>
struct EnumTexts<PeriodCompleteness> {
    static constexpr std::string_view typeName = "PeriodCompleteness";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<PeriodCompleteness>, 2> values{{
        {PeriodCompleteness::full, "full", "full"},
        {PeriodCompleteness::partial, "partial", "partial"},
    }};
};

template <>
struct EnumTexts<ElapsedDateCountRelation> {
    static constexpr std::string_view typeName = "ElapsedDateCountRelation";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<ElapsedDateCountRelation>, 2> values{{
        {ElapsedDateCountRelation::equal, "equal", "equal"},
        {ElapsedDateCountRelation::unequal, "unequal", "unequal"},
    }};
};

}  // namespace corvel::engine
