#include "corvel_engine/rates/local_date_tag.h"

#include "corvel_engine/contracts/stable_finance_id.h"

namespace corvel::engine {

RateAnalyticsOutcome<LocalDateTag> LocalDateTag::create(const QString& tagId) {
    if (!isStableFinanceId(tagId)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::malformedStableId,
                                     "local_date_tag_create");
    }
    return LocalDateTag(tagId);
}

base::JsonObject LocalDateTag::toJson() const {
    return base::JsonObject{
        {QStringLiteral("tag_id"), tagId_},
        {QStringLiteral("source"), QStringLiteral("local_user_configuration")},
    };
}

}  // namespace corvel::engine
