#include "corvel_engine/comparison/comparison_period_pair.h"

namespace corvel::engine {

base::JsonObject ComparisonPeriodPair::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("comparison-period-pair-v1")},
        {QStringLiteral("pair_kind"), base::enumText(kind_)},
        {QStringLiteral("side_order"),
         base::JsonArray{QStringLiteral("period_a_subject"), QStringLiteral("period_b_baseline")}},
        {QStringLiteral("period_a"), periodA_.toJson()},
        {QStringLiteral("period_b"), periodB_.toJson()},
        {QStringLiteral("period_a_date_count"), periodADateCount()},
        {QStringLiteral("period_b_date_count"), periodBDateCount()},
        {QStringLiteral("equal_date_count"), equalDateCount()},
        {QStringLiteral("either_partial"), eitherPartial()},
        {QStringLiteral("calculation_version"), ResolvedPeriod::calculationVersion()},
    };
}

}  // namespace corvel::engine
