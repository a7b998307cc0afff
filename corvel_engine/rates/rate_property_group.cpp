#include "corvel_engine/rates/rate_property_group.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

RateAnalyticsOutcome<RatePropertyGroup> RatePropertyGroup::create(
    const QString& groupId, bool nonAdditive, const QList<QString>& propertyIds) {
    std::optional<QList<QString>> canonical = canonicalStableIds(propertyIds);
    if (!canonical || !isStableFinanceId(groupId) || canonical->isEmpty()) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::invalidRequest,
                                     "rate_property_group_create");
    }
    return RatePropertyGroup(groupId, std::move(*canonical), nonAdditive);
}

base::JsonObject RatePropertyGroup::toJson() const {
    return base::JsonObject{
        {QStringLiteral("group_id"), groupId_},
        {QStringLiteral("property_ids"), jsonTextList(propertyIds_)},
        {QStringLiteral("non_additive"), nonAdditive_},
    };
}

}  // namespace corvel::engine
