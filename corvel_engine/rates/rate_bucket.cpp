#include "corvel_engine/rates/rate_bucket.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/rates/rate_trace_texts.h"

namespace corvel::engine {

namespace {

QList<QString> rateTextsAt(const RateTextColumn* column, const std::vector<int>* ranks) {
    QList<QString> texts;
    if (!column) {
        return texts;
    }
    texts.reserve(static_cast<qsizetype>(ranks->size()));
    for (int rank : *ranks) {
        texts.append(*column->texts[static_cast<std::size_t>(rank)]);
    }
    return texts;
}

}  // namespace

QString rateNightKey(const QString& propertyId, const LocalDate& night) {
    return propertyId + QLatin1Char(':') + night.toIso8601String();
}

QList<QString> RateBucketTrace::lineIds() const {
    return texts_ ? rateTextsAt(&texts_->lines, &lists_->lines) : QList<QString>{};
}

QList<QString> RateBucketTrace::stayIds() const {
    return texts_ ? rateTextsAt(&texts_->stays, &lists_->stays) : QList<QString>{};
}

QList<QString> RateBucketTrace::allocationResultIds() const {
    return texts_ ? rateTextsAt(&texts_->allocationResultIds, &lists_->allocationResultIds)
                  : QList<QString>{};
}

QList<QString> RateBucketTrace::nightKeys() const {
    QList<QString> keys;
    if (!texts_) {
        return keys;
    }
    keys.reserve(static_cast<qsizetype>(lists_->nightKeys.size()));
    for (int night : lists_->nightKeys) {
        const auto index = static_cast<std::size_t>(night);
        keys.append(rateNightKey(*texts_->nightProperties[index], texts_->nightDates[index]));
    }
    return keys;
}

QList<QString> RateBucketTrace::weekendRuleIds() const {
    return texts_ ? rateTextsAt(&texts_->weekendRuleIds, &lists_->weekendRuleIds)
                  : QList<QString>{};
}

base::JsonObject RateBucketTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("line_ids"), jsonTextList(lineIds())},
        {QStringLiteral("stay_ids"), jsonTextList(stayIds())},
        {QStringLiteral("allocation_result_ids"), jsonTextList(allocationResultIds())},
        {QStringLiteral("night_keys"), jsonTextList(nightKeys())},
        {QStringLiteral("weekend_rule_ids"), jsonTextList(weekendRuleIds())},
    };
}

bool operator==(const RateBucketTrace& a, const RateBucketTrace& b) {
    if (a.texts_ == b.texts_ && a.lists_ == b.lists_) {
        return true;
    }
    return a.lineIds() == b.lineIds() && a.stayIds() == b.stayIds() &&
           a.allocationResultIds() == b.allocationResultIds() && a.nightKeys() == b.nightKeys() &&
           a.weekendRuleIds() == b.weekendRuleIds();
}

base::JsonObject RateBucket::toJson() const {
    base::JsonObject json = toJsonWithoutTrace();
    json.insert(QStringLiteral("trace"), trace_.toJson());
    return json;
}

base::JsonObject RateBucket::toJsonWithoutTrace() const {
    return base::JsonObject{
        {QStringLiteral("bucket_id"), bucketId_},
        {QStringLiteral("dimension"), base::enumText(dimension_)},
        {QStringLiteral("dimension_key"), dimensionKey_},
        {QStringLiteral("total_accommodation_revenue"), totalAccommodationRevenue_.toJson()},
        {QStringLiteral("booked_night_count"), bookedNightCount_},
        {QStringLiteral("exact_rate_minor_units_per_night"), exactRateMinorUnitsPerNight_.toJson()},
        {QStringLiteral("exact_coverage"), exactCoverage_.toJson()},
        {QStringLiteral("coverage"), base::enumText(coverage_)},
        {QStringLiteral("overlapping_tags"), overlappingTags_},
        {QStringLiteral("non_additive"), nonAdditive_},
        {QStringLiteral("target"),
         target_ ? base::JsonValue(target_->toJson()) : base::JsonValue()},
        {QStringLiteral("target_variance_actual_minus_target"),
         targetVarianceActualMinusTarget_
             ? base::JsonValue(targetVarianceActualMinusTarget_->toJson())
             : base::JsonValue()},
    };
}

}  // namespace corvel::engine
