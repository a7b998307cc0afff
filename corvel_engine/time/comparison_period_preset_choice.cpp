#include "corvel_engine/time/comparison_period_preset_choice.h"

namespace corvel::engine {

QString label(ComparisonPeriodPresetChoice choice) {
    switch (choice) {
        case ComparisonPeriodPresetChoice::calendarYears:
            return QStringLiteral("Calendar years");
        case ComparisonPeriodPresetChoice::calendarMonths:
            return QStringLiteral("Calendar months");
        case ComparisonPeriodPresetChoice::yearToDate:
            return QStringLiteral("Year to date");
        case ComparisonPeriodPresetChoice::monthToDate:
            return QStringLiteral("Month to date");
        case ComparisonPeriodPresetChoice::priorComparable:
            return QStringLiteral("Previous period (same length)");
        case ComparisonPeriodPresetChoice::priorYear:
            return QStringLiteral("Same dates last year");
        case ComparisonPeriodPresetChoice::custom:
            return QStringLiteral("Custom date ranges");
    }
    return {};
}

std::optional<ComparisonPeriodPresetChoice> tryParseComparisonPeriodPresetChoice(QStringView text) {
    return base::parseEnumText<ComparisonPeriodPresetChoice>(text);
}

}  // namespace corvel::engine
