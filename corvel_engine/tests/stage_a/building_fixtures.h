#pragma once

// Builders for the building split tests: a 100 m² building with portions A (40 m²) and
// B (50 m²), listing p1 on A and p2 on B, billed for January 2024.

#include "corvel_engine/stage_a/building_area_basis.h"
#include "corvel_engine/tests/support/finance_fixtures.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine::fixtures {

inline AreaValue squareMetres(std::int64_t metres) {
    return AreaValue::fromSquareMetreE8(base::BigInteger(static_cast<long>(metres)) * 100000000,
                                        AreaUnit::squareMetre, QString::number(metres))
        .value();
}

inline ServicePeriod servicePeriod(const LocalDate& start, const LocalDate& end) {
    return ServicePeriod::create(start, end).value();
}

inline BuildingListingMapping listingOn(const QString& propertyId, const QList<QString>& portions,
                                        const char* code = "USD") {
    return BuildingListingMapping(propertyId, QStringLiteral("pf1"), currency(code), portions);
}

inline BuildingAreaBasisInput buildingInput(const LocalDate& start = date(2024, 1, 1),
                                            const LocalDate& end = date(2024, 1, 31)) {
    return BuildingAreaBasisInput{
        .buildingId = QStringLiteral("b1"),
        .groupId = QStringLiteral("g1"),
        .profileId = QStringLiteral("layout1"),
        .profileRevision = 1,
        .portfolioId = QStringLiteral("pf1"),
        .currency = currency(),
        .wholeBuildingArea = squareMetres(100),
        .effectiveFrom = date(2024, 1, 1),
        .effectiveToExclusive = std::nullopt,
        .costPeriod = servicePeriod(start, end),
        .coverage = BuildingBillCoverage::wholeBuilding,
        .portions = {BuildingPhysicalPortion(QStringLiteral("A"), squareMetres(40)),
                     BuildingPhysicalPortion(QStringLiteral("B"), squareMetres(50))},
        .mappings = {listingOn(QStringLiteral("p1"), {QStringLiteral("A")}),
                     listingOn(QStringLiteral("p2"), {QStringLiteral("B")})},
        .coveredPortionIds = {},
        .includeUnassignedArea = false,
        .disjointPhysicalAreasConfirmed = true,
    };
}

inline BuildingAreaBasis buildingBasis(const LocalDate& start = date(2024, 1, 1),
                                       const LocalDate& end = date(2024, 1, 31)) {
    return BuildingAreaBasis::create(buildingInput(start, end)).value();
}

}  // namespace corvel::engine::fixtures
