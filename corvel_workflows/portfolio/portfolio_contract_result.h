#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/contracts/persistence/family_result.h"

#include <QString>

#include <utility>

namespace corvel::workflows {

// The outcomes that portfolio services report to the screens, each stored and shown by its
// stable upper-case code.
enum class PortfolioResultCode {
    scopeOk,
    scopeFallbackToPortfolio,
    scopeArchivedTargetExcluded,
    scopeOverlapDeduped,
    scopeGroupTotalsNonAdditive,
    scopeEmptyNoProperties,
    propertyNameRequired,
    propertyTimeZoneRequired,
    propertyActiveDatesInvalid,
    propertyLinkedRecordsRequirePreview,
    staleEditReloadRequired,
    crossFeatureCapabilityUnavailable,
};

inline base::EnumTextTable enumTextTable(PortfolioResultCode) {
    static constexpr base::EnumTextEntry texts[]{
        {PortfolioResultCode::scopeOk, "SCOPE_OK", "scopeOk"},
        {PortfolioResultCode::scopeFallbackToPortfolio, "SCOPE_FALLBACK_TO_PORTFOLIO",
         "scopeFallbackToPortfolio"},
        {PortfolioResultCode::scopeArchivedTargetExcluded, "SCOPE_ARCHIVED_TARGET_EXCLUDED",
         "scopeArchivedTargetExcluded"},
        {PortfolioResultCode::scopeOverlapDeduped, "SCOPE_OVERLAP_DEDUPED", "scopeOverlapDeduped"},
        {PortfolioResultCode::scopeGroupTotalsNonAdditive, "SCOPE_GROUP_TOTALS_NON_ADDITIVE",
         "scopeGroupTotalsNonAdditive"},
        {PortfolioResultCode::scopeEmptyNoProperties, "SCOPE_EMPTY_NO_PROPERTIES",
         "scopeEmptyNoProperties"},
        {PortfolioResultCode::propertyNameRequired, "PROPERTY_NAME_REQUIRED",
         "propertyNameRequired"},
        {PortfolioResultCode::propertyTimeZoneRequired, "PROPERTY_TIME_ZONE_REQUIRED",
         "propertyTimeZoneRequired"},
        {PortfolioResultCode::propertyActiveDatesInvalid, "PROPERTY_ACTIVE_DATES_INVALID",
         "propertyActiveDatesInvalid"},
        {PortfolioResultCode::propertyLinkedRecordsRequirePreview,
         "PROPERTY_LINKED_RECORDS_REQUIRE_PREVIEW", "propertyLinkedRecordsRequirePreview"},
        {PortfolioResultCode::staleEditReloadRequired, "STALE_EDIT_RELOAD_REQUIRED",
         "staleEditReloadRequired"},
        {PortfolioResultCode::crossFeatureCapabilityUnavailable,
         "CROSS_FEATURE_CAPABILITY_UNAVAILABLE", "crossFeatureCapabilityUnavailable"},
    };
    return {"PortfolioResultCode", texts};
}

// A refused portfolio operation: what went wrong, in which operation ("property_update"), and
// whether trying again may help.
class PortfolioContractFailure {
public:
    PortfolioContractFailure(PortfolioResultCode code, QString operation, bool retryable)
        : code_(code), operation_(std::move(operation)), retryable_(retryable) {}

    PortfolioResultCode code() const { return code_; }
    const QString& operation() const { return operation_; }
    bool retryable() const { return retryable_; }

    friend bool operator==(const PortfolioContractFailure&,
                           const PortfolioContractFailure&) = default;

private:
    PortfolioResultCode code_;
    QString operation_;
    bool retryable_;
};

template <typename T>
using PortfolioContractSuccess = domain::FamilySuccess<T, PortfolioContractFailure>;
template <typename T>
using PortfolioContractRejected = domain::FamilyRejected<T, PortfolioContractFailure>;
template <typename T>
using PortfolioContractResult = domain::FamilyResult<T, PortfolioContractFailure>;

}  // namespace corvel::workflows
