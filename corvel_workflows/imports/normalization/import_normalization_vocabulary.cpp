#include "corvel_workflows/imports/normalization/import_normalization_vocabulary.h"

namespace corvel::workflows {
namespace {

constexpr base::EnumTextEntry kNormalizationIssueSeverities[]{
    {ImportNormalizationIssueSeverity::warning, "warning"},
    {ImportNormalizationIssueSeverity::blocking, "blocking"},
};

constexpr base::EnumTextEntry kNormalizationFreshnesses[]{
    {ImportNormalizationFreshness::current, "current"},
    {ImportNormalizationFreshness::stale, "stale"},
    {ImportNormalizationFreshness::unavailable, "unavailable"},
};

}  // namespace

base::EnumTextTable enumTextTable(ImportNormalizationIssueSeverity) {
    return {"ImportNormalizationIssueSeverity", kNormalizationIssueSeverities};
}

base::EnumTextTable enumTextTable(ImportNormalizationFreshness) {
    return {"ImportNormalizationFreshness", kNormalizationFreshnesses};
}

QString importListingMappingStateCode(domain::ImportListingMappingState state) {
    using State = domain::ImportListingMappingState;
    switch (state) {
        case State::mappedActive:
            return QStringLiteral("mapped_active");
        case State::mappedArchived:
            return QStringLiteral("mapped_archived");
        case State::unmapped:
            return QStringLiteral("unmapped");
        case State::ambiguous:
            return QStringLiteral("ambiguous");
        case State::invalid:
            return QStringLiteral("invalid");
    }
    return {};
}

QString importNightlyProvenanceCode(domain::ImportNightlyProvenance provenance) {
    using Provenance = domain::ImportNightlyProvenance;
    switch (provenance) {
        case Provenance::sourceExact:
            return QStringLiteral("source_exact");
        case Provenance::derivedEligible:
            return QStringLiteral("derived_eligible");
        case Provenance::incompleteForRateAnalysis:
            return QStringLiteral("incomplete_for_rate_analysis");
        case Provenance::userConfirmedReplacement:
            return QStringLiteral("user_confirmed_replacement");
    }
    return {};
}

}  // namespace corvel::workflows
