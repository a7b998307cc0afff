#include "corvel_engine/stage_a/building_area_basis.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

std::unexpected<StageAFailure> areaBasisReject(StageAFailureCode code) {
    return std::unexpected(StageAFailure(code, QStringLiteral("building_area_basis")));
}

base::BigInteger areaBasisE8(const AreaValue& area) {
    return base::BigInteger(static_cast<long>(area.squareMetreE8()));
}

base::JsonArray areaBasisTextArray(const QList<QString>& texts) {
    base::JsonArray array;
    array.reserve(texts.size());
    for (const QString& text : texts) {
        array.append(text);
    }
    return array;
}

}  // namespace

BuildingAreaBasis::BuildingAreaBasis(BuildingAreaBasisInput input, base::BigInteger coveredAreaE8,
                                     base::BigInteger excludedAreaE8,
                                     QMap<QString, base::BigInteger> listingAreasE8)
    : buildingId_(std::move(input.buildingId)),
      groupId_(std::move(input.groupId)),
      profileId_(std::move(input.profileId)),
      profileRevision_(input.profileRevision),
      portfolioId_(std::move(input.portfolioId)),
      currency_(std::move(input.currency)),
      wholeBuildingArea_(std::move(input.wholeBuildingArea)),
      effectiveFrom_(input.effectiveFrom),
      effectiveToExclusive_(input.effectiveToExclusive),
      costPeriod_(std::move(input.costPeriod)),
      coverage_(input.coverage),
      portions_(std::move(input.portions)),
      mappings_(std::move(input.mappings)),
      coveredPortionIds_(std::move(input.coveredPortionIds)),
      includeUnassignedArea_(input.includeUnassignedArea),
      coveredAreaE8_(std::move(coveredAreaE8)),
      excludedAreaE8_(std::move(excludedAreaE8)),
      listingAreasE8_(std::move(listingAreasE8)) {}

StageAResult<BuildingAreaBasis> BuildingAreaBasis::create(BuildingAreaBasisInput input) {
    if (!isStableFinanceId(input.buildingId) || !isStableFinanceId(input.groupId) ||
        !isStableFinanceId(input.profileId) || !isStableFinanceId(input.portfolioId) ||
        input.profileRevision <= 0) {
        return areaBasisReject(StageAFailureCode::invalidTargetSnapshot);
    }
    if (!input.disjointPhysicalAreasConfirmed) {
        return areaBasisReject(StageAFailureCode::buildingLayoutReviewRequired);
    }
    // The one layout must hold for every day of the bill period.
    const ServicePeriod& period = input.costPeriod;
    if (period.start() < input.effectiveFrom ||
        (input.effectiveToExclusive && (*input.effectiveToExclusive <= input.effectiveFrom ||
                                        *input.effectiveToExclusive <= period.end()))) {
        return areaBasisReject(StageAFailureCode::buildingPeriodReviewRequired);
    }

    std::sort(input.portions.begin(), input.portions.end(),
              [](const BuildingPhysicalPortion& a, const BuildingPhysicalPortion& b) {
                  return a.id() < b.id();
              });
    const AreaUnit unit = input.wholeBuildingArea.displayUnit();
    QMap<QString, base::BigInteger> portionAreas;
    base::BigInteger portionSum = 0;
    for (const BuildingPhysicalPortion& portion : input.portions) {
        if (!isStableFinanceId(portion.id()) || portionAreas.contains(portion.id())) {
            return areaBasisReject(StageAFailureCode::buildingOverlappingPortions);
        }
        if (portion.area().squareMetreE8() < 1 || portion.area().displayUnit() != unit) {
            return areaBasisReject(StageAFailureCode::buildingAreaInvalid);
        }
        portionAreas.insert(portion.id(), areaBasisE8(portion.area()));
        portionSum += areaBasisE8(portion.area());
    }
    const base::BigInteger wholeArea = areaBasisE8(input.wholeBuildingArea);
    if (wholeArea <= 0 || input.portions.isEmpty() || portionSum > wholeArea) {
        return areaBasisReject(StageAFailureCode::buildingAreaInvalid);
    }

    std::sort(input.coveredPortionIds.begin(), input.coveredPortionIds.end());
    QSet<QString> covered;
    base::BigInteger coveredArea = 0;
    if (input.coverage == BuildingBillCoverage::wholeBuilding) {
        if (!input.coveredPortionIds.isEmpty() || input.includeUnassignedArea) {
            return areaBasisReject(StageAFailureCode::unexpectedMethodInput);
        }
        for (const BuildingPhysicalPortion& portion : input.portions) {
            covered.insert(portion.id());
        }
        coveredArea = wholeArea;
    } else {
        if (input.coveredPortionIds.isEmpty() && !input.includeUnassignedArea) {
            return areaBasisReject(StageAFailureCode::buildingCoverageInvalid);
        }
        for (const QString& id : input.coveredPortionIds) {
            if (covered.contains(id) || !portionAreas.contains(id)) {
                return areaBasisReject(StageAFailureCode::buildingCoverageInvalid);
            }
            covered.insert(id);
            coveredArea += portionAreas.value(id);
        }
        if (input.includeUnassignedArea) {
            coveredArea += wholeArea - portionSum;
        }
    }

    std::sort(input.mappings.begin(), input.mappings.end(),
              [](const BuildingListingMapping& a, const BuildingListingMapping& b) {
                  return a.propertyId() < b.propertyId();
              });
    QMap<QString, base::BigInteger> listingAreas;
    QSet<QString> usedPortions;
    base::BigInteger listingSum = 0;
    for (const BuildingListingMapping& mapping : input.mappings) {
        if (!isStableFinanceId(mapping.propertyId()) ||
            mapping.portfolioId() != input.portfolioId ||
            listingAreas.contains(mapping.propertyId()) || mapping.physicalPortionIds().isEmpty()) {
            return areaBasisReject(StageAFailureCode::invalidTargetSnapshot);
        }
        if (mapping.currency() != input.currency) {
            return areaBasisReject(StageAFailureCode::currencyMismatch);
        }
        base::BigInteger listingArea = 0;
        for (const QString& id : mapping.physicalPortionIds()) {
            if (!portionAreas.contains(id) || !covered.contains(id)) {
                return areaBasisReject(StageAFailureCode::buildingCoverageInvalid);
            }
            if (usedPortions.contains(id)) {
                return areaBasisReject(StageAFailureCode::buildingOverlappingPortions);
            }
            usedPortions.insert(id);
            listingArea += portionAreas.value(id);
        }
        listingSum += listingArea;
        listingAreas.insert(mapping.propertyId(), std::move(listingArea));
    }
    if (input.mappings.isEmpty() || coveredArea <= 0) {
        return areaBasisReject(StageAFailureCode::buildingCoverageInvalid);
    }
    base::BigInteger excludedArea = coveredArea - listingSum;
    if (excludedArea < 0) {
        return areaBasisReject(StageAFailureCode::buildingAreaInvalid);
    }
    return BuildingAreaBasis(std::move(input), std::move(coveredArea), std::move(excludedArea),
                             std::move(listingAreas));
}

base::JsonObject BuildingAreaBasis::toJson() const {
    base::JsonArray portions;
    portions.reserve(portions_.size());
    for (const BuildingPhysicalPortion& portion : portions_) {
        portions.append(portion.toJson());
    }
    base::JsonArray mappings;
    mappings.reserve(mappings_.size());
    for (const BuildingListingMapping& mapping : mappings_) {
        mappings.append(mapping.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("version"), QStringLiteral("building-area-basis/1.0.0")},
        {QStringLiteral("building_id"), buildingId_},
        {QStringLiteral("group_id"), groupId_},
        {QStringLiteral("profile_id"), profileId_},
        {QStringLiteral("profile_revision"), profileRevision_},
        {QStringLiteral("portfolio_id"), portfolioId_},
        {QStringLiteral("currency"), currency_.text()},
        {QStringLiteral("whole_building_area"), wholeBuildingArea_.toJson()},
        {QStringLiteral("effective_from"), effectiveFrom_.toIso8601String()},
        {QStringLiteral("effective_to_exclusive"),
         effectiveToExclusive_ ? base::JsonValue(effectiveToExclusive_->toIso8601String())
                               : base::JsonValue()},
        {QStringLiteral("cost_period"), costPeriod_.toJson()},
        {QStringLiteral("coverage"), base::enumText(coverage_)},
        {QStringLiteral("portions"), portions},
        {QStringLiteral("mappings"), mappings},
        {QStringLiteral("covered_portion_ids"), areaBasisTextArray(coveredPortionIds_)},
        {QStringLiteral("include_unassigned_area"), includeUnassignedArea_},
        {QStringLiteral("disjoint_physical_areas_confirmed"), true},
        {QStringLiteral("excluded_area_reviewed"), true},
        {QStringLiteral("covered_area_e8"), QString::fromStdString(coveredAreaE8_.toStdString())},
        {QStringLiteral("excluded_area_e8"), QString::fromStdString(excludedAreaE8_.toStdString())},
    };
}

}  // namespace corvel::engine
