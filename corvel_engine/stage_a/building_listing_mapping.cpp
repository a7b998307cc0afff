#include "corvel_engine/stage_a/building_listing_mapping.h"

#include <algorithm>

namespace corvel::engine {

base::JsonObject BuildingListingMapping::toJson() const {
    QList<QString> sorted = physicalPortionIds_;
    std::sort(sorted.begin(), sorted.end());
    base::JsonArray ids;
    ids.reserve(sorted.size());
    for (const QString& id : sorted) {
        ids.append(id);
    }
    return base::JsonObject{
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("portfolio_id"), portfolioId_},
        {QStringLiteral("currency"), currency_.text()},
        {QStringLiteral("physical_portion_ids"), ids},
    };
}

}  // namespace corvel::engine
