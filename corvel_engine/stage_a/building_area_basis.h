#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/numbers/big_integer.h"
#include "corvel_engine/rental_use/service_period.h"
#include "corvel_engine/scalars/area_value.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/stage_a/building_bill_coverage.h"
#include "corvel_engine/stage_a/building_listing_mapping.h"
#include "corvel_engine/stage_a/building_physical_portion.h"
#include "corvel_engine/stage_a/stage_a_failure.h"
#include "corvel_engine/time/local_date.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// Everything a building area basis is made from: one building layout as it stood for one
// bill period, and what the bill covers.
struct BuildingAreaBasisInput {
    QString buildingId;
    QString groupId;
    QString profileId;
    std::int64_t profileRevision;
    QString portfolioId;
    CurrencyCode currency;
    AreaValue wholeBuildingArea;
    LocalDate effectiveFrom;
    std::optional<LocalDate> effectiveToExclusive;
    ServicePeriod costPeriod;
    BuildingBillCoverage coverage;
    QList<BuildingPhysicalPortion> portions;
    QList<BuildingListingMapping> mappings;
    // Empty for wholeBuilding.
    QList<QString> coveredPortionIds;
    bool includeUnassignedArea = false;
    // Whether someone confirmed that no two portions share floor.
    bool disjointPhysicalAreasConfirmed = false;
};

// The floor areas one building bill is split by: the area the bill covers, the area of each
// rental listing in it, and what remains (private, common or unassigned space). The listing
// areas and the remainder are the weights of a building-area split and add up to the covered
// area. Areas are whole 1e-8 square metres.
class BuildingAreaBasis {
public:
    // Operation "building_area_basis", no safe ids; the first failing check wins.
    static StageAResult<BuildingAreaBasis> create(BuildingAreaBasisInput input);

    const QString& buildingId() const { return buildingId_; }
    const QString& groupId() const { return groupId_; }
    const QString& profileId() const { return profileId_; }
    std::int64_t profileRevision() const { return profileRevision_; }
    const QString& portfolioId() const { return portfolioId_; }
    const CurrencyCode& currency() const { return currency_; }
    const AreaValue& wholeBuildingArea() const { return wholeBuildingArea_; }
    const LocalDate& effectiveFrom() const { return effectiveFrom_; }
    const std::optional<LocalDate>& effectiveToExclusive() const { return effectiveToExclusive_; }
    const ServicePeriod& costPeriod() const { return costPeriod_; }
    BuildingBillCoverage coverage() const { return coverage_; }
    // Sorted by id.
    const QList<BuildingPhysicalPortion>& portions() const { return portions_; }
    // Sorted by property id.
    const QList<BuildingListingMapping>& mappings() const { return mappings_; }
    // Sorted.
    const QList<QString>& coveredPortionIds() const { return coveredPortionIds_; }
    bool includeUnassignedArea() const { return includeUnassignedArea_; }
    const base::BigInteger& coveredAreaE8() const { return coveredAreaE8_; }
    // Property id to the listing's area, keys in code unit order.
    const QMap<QString, base::BigInteger>& listingAreasE8() const { return listingAreasE8_; }
    // Covered area less every listing's area; never negative.
    const base::BigInteger& excludedAreaE8() const { return excludedAreaE8_; }

    // The "building-area-basis/1.0.0" document.
    base::JsonObject toJson() const;

private:
    BuildingAreaBasis(BuildingAreaBasisInput input, base::BigInteger coveredAreaE8,
                      base::BigInteger excludedAreaE8,
                      QMap<QString, base::BigInteger> listingAreasE8);

    QString buildingId_;
    QString groupId_;
    QString profileId_;
    std::int64_t profileRevision_;
    QString portfolioId_;
    CurrencyCode currency_;
    AreaValue wholeBuildingArea_;
    LocalDate effectiveFrom_;
    std::optional<LocalDate> effectiveToExclusive_;
    ServicePeriod costPeriod_;
    BuildingBillCoverage coverage_;
    QList<BuildingPhysicalPortion> portions_;
    QList<BuildingListingMapping> mappings_;
    QList<QString> coveredPortionIds_;
    bool includeUnassignedArea_;
    base::BigInteger coveredAreaE8_;
    base::BigInteger excludedAreaE8_;
    QMap<QString, base::BigInteger> listingAreasE8_;
};

}  // namespace corvel::engine
