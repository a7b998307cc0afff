#include "corvel_engine/rental_use/stage_b_vocabulary.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject StageBFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("safe_ids"), jsonTextList(safeIds_)},
    };
}

QString messageKey(StageBReviewCode code) {
    if (code == StageBReviewCode::propertyProfileReview) {
        return QStringLiteral("rental_use.stage_b.review.property_profile");
    }
    return QStringLiteral("rental_use.stage_b.review.") + base::enumText(code);
}

}  // namespace corvel::engine
