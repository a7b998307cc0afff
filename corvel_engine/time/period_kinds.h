#pragma once

#include "corvel_base/text/enum_text.h"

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

inline base::EnumTextTable enumTextTable(PeriodPreset) {
    static constexpr base::EnumTextEntry texts[]{
        {PeriodPreset::calendarYear, "calendar_year", "calendarYear"},
        {PeriodPreset::calendarMonth, "calendar_month", "calendarMonth"},
        {PeriodPreset::yearToDate, "year_to_date", "yearToDate"},
        {PeriodPreset::monthToDate, "month_to_date", "monthToDate"},
        {PeriodPreset::priorEqualDateCount, "prior_equal_date_count", "priorEqualDateCount"},
        {PeriodPreset::samePriorYear, "same_prior_year", "samePriorYear"},
        {PeriodPreset::custom, "custom"},
    };
    return {"PeriodPreset", texts};
}

inline base::EnumTextTable enumTextTable(PeriodSource) {
    static constexpr base::EnumTextEntry texts[]{
        {PeriodSource::fixed, "fixed"},
        {PeriodSource::rolling, "rolling"},
    };
    return {"PeriodSource", texts};
}

inline base::EnumTextTable enumTextTable(PeriodCompleteness) {
    static constexpr base::EnumTextEntry texts[]{
        {PeriodCompleteness::full, "full"},
        {PeriodCompleteness::partial, "partial"},
    };
    return {"PeriodCompleteness", texts};
}

inline base::EnumTextTable enumTextTable(ElapsedDateCountRelation) {
    static constexpr base::EnumTextEntry texts[]{
        {ElapsedDateCountRelation::equal, "equal"},
        {ElapsedDateCountRelation::unequal, "unequal"},
    };
    return {"ElapsedDateCountRelation", texts};
}

}  // namespace corvel::engine
