#pragma once

#include "corvel_engine/ranking/ranking_disclosures.h"
#include "corvel_engine/ranking/ranking_notice.h"
#include "corvel_engine/results/financial_value.h"
#include "corvel_engine/vocabulary/financial_quality_code.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// One entity of a ranking: its place (when it could be ranked), its exact
// figure, why it was not ranked otherwise, and how its figure was made.
struct RankingRow {
    QString entityId;
    QString displayName;
    QString normalizedSortName;
    // Competition rank from 1; absent unless available.
    std::optional<std::int64_t> rank;
    RankingRowAvailability availability = RankingRowAvailability::missingResult;
    // Absent unless available.
    std::optional<FinancialValue> exactValue;
    // Present whenever the entity has a result.
    std::optional<FinancialQualityCode> sourceQuality;
    // Sorted by code text.
    QList<RankingNotice> notices;
    RankingSharedCostDisclosure sharedCostDisclosure;
    // Group rankings only.
    std::optional<RankingGroupOverlapDisclosure> groupOverlapDisclosure;
    RankingTrace trace;

    // {"entity_id", "display_name", "normalized_sort_name", "rank",
    //  "availability", "exact_value", "source_quality", "notices",
    //  "shared_cost_disclosure", "group_overlap_disclosure", "trace"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingRow&, const RankingRow&) = default;
};

}  // namespace corvel::engine
