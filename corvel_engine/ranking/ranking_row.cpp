#include "corvel_engine/ranking/ranking_row.h"

namespace corvel::engine {

base::JsonObject RankingRow::toJson() const {
    base::JsonArray noticeArray;
    for (const RankingNotice& notice : notices) {
        noticeArray.append(notice.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("entity_id"), entityId},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("normalized_sort_name"), normalizedSortName},
        {QStringLiteral("rank"), rank ? base::JsonValue(*rank) : base::JsonValue()},
        {QStringLiteral("availability"), base::enumText(availability)},
        {QStringLiteral("exact_value"),
         exactValue ? base::JsonValue(exactValue->toJson()) : base::JsonValue()},
        {QStringLiteral("source_quality"),
         sourceQuality ? base::JsonValue(sourceQuality->toJson()) : base::JsonValue()},
        {QStringLiteral("notices"), std::move(noticeArray)},
        {QStringLiteral("shared_cost_disclosure"), sharedCostDisclosure.toJson()},
        {QStringLiteral("group_overlap_disclosure"),
         groupOverlapDisclosure ? base::JsonValue(groupOverlapDisclosure->toJson())
                                : base::JsonValue()},
        {QStringLiteral("trace"), trace.toJson()},
    };
}

}  // namespace corvel::engine
