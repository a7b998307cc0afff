#include "corvel_engine/ranking/ranking_disclosures.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject RankingSharedCostDisclosure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("property_unallocated_shared_costs_excluded"),
         propertyUnallocatedSharedCostsExcluded},
        {QStringLiteral("direct_group_shared_costs_included"), directGroupSharedCostsIncluded},
        {QStringLiteral("included_direct_group_shared_record_ids"),
         jsonTextList(includedDirectGroupSharedRecordIds)},
        {QStringLiteral("excluded_shared_record_ids"), jsonTextList(excludedSharedRecordIds)},
    };
}

base::JsonObject RankingGroupOverlapDisclosure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("member_property_ids"), jsonTextList(memberPropertyIds)},
        {QStringLiteral("overlap_property_ids"), jsonTextList(overlapPropertyIds)},
        {QStringLiteral("non_additive"), nonAdditive},
    };
}

base::JsonObject RankingTrace::toJson() const {
    return base::JsonObject{
        {QStringLiteral("source_result_id"), optionalJsonText(sourceResultId)},
        {QStringLiteral("source_result_fingerprint_sha256"),
         optionalJsonText(sourceResultFingerprintSha256)},
        {QStringLiteral("contribution_record_ids"), jsonTextList(contributionRecordIds)},
        {QStringLiteral("exclusion_record_ids"), jsonTextList(exclusionRecordIds)},
        {QStringLiteral("allocation_line_ids"), jsonTextList(allocationLineIds)},
        {QStringLiteral("stage_b_result_ids"), jsonTextList(stageBResultIds)},
    };
}

}  // namespace corvel::engine
