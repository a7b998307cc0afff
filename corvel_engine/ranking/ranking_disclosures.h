#pragma once

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// How shared costs were treated in one row's figure.
struct RankingSharedCostDisclosure {
    // Listing rankings: costs shared across listings and not allocated to this
    // listing are not in its figure.
    bool propertyUnallocatedSharedCostsExcluded = false;
    // Group rankings: costs held directly by the group are in its figure.
    bool directGroupSharedCostsIncluded = false;
    QList<QString> includedDirectGroupSharedRecordIds;
    QList<QString> excludedSharedRecordIds;

    // {"property_unallocated_shared_costs_excluded",
    //  "direct_group_shared_costs_included",
    //  "included_direct_group_shared_record_ids", "excluded_shared_record_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingSharedCostDisclosure&,
                           const RankingSharedCostDisclosure&) = default;
};

// Group rankings only: which members the group shares with other ranked groups.
struct RankingGroupOverlapDisclosure {
    QList<QString> memberPropertyIds;
    QList<QString> overlapPropertyIds;
    bool nonAdditive = false;

    // {"member_property_ids", "overlap_property_ids", "non_additive"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingGroupOverlapDisclosure&,
                           const RankingGroupOverlapDisclosure&) = default;
};

// The way back from a row to its source metric result. Every list distinct
// and sorted; a row without a result has no ids and empty lists.
struct RankingTrace {
    std::optional<QString> sourceResultId;
    std::optional<QString> sourceResultFingerprintSha256;
    QList<QString> contributionRecordIds;
    QList<QString> exclusionRecordIds;
    QList<QString> allocationLineIds;
    QList<QString> stageBResultIds;

    // {"source_result_id", "source_result_fingerprint_sha256",
    //  "contribution_record_ids", "exclusion_record_ids", "allocation_line_ids",
    //  "stage_b_result_ids"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingTrace&, const RankingTrace&) = default;
};

}  // namespace corvel::engine
