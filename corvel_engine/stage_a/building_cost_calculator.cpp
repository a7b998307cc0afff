#include "corvel_engine/stage_a/building_cost_calculator.h"

#include "corvel_engine/stage_a/stage_a_target_snapshot.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/buildings/shared_building_configuration.h"

#include <optional>

namespace corvel::engine {

namespace {

std::unexpected<StageAFailure> buildingCostFail() {
    return stageARejected(StageAFailureCode::buildingLayoutReviewRequired, "building_cost_review");
}

std::optional<LocalDate> buildingCostDate(const domain::LocalDate& date) {
    // The domain calendar starts at year 0000, the engine's at 0001.
    const TemporalResult<LocalDate> parsed = LocalDate::parse(date.text());
    return parsed ? std::optional<LocalDate>(*parsed) : std::nullopt;
}

std::optional<ServicePeriod> buildingCostPeriod(const domain::LocalDate& start,
                                                const domain::LocalDate& end) {
    const std::optional<LocalDate> first = buildingCostDate(start);
    const std::optional<LocalDate> last = buildingCostDate(end);
    if (!first || !last) {
        return std::nullopt;
    }
    TemporalResult<ServicePeriod> period = ServicePeriod::create(*first, *last);
    return period ? std::optional<ServicePeriod>(std::move(*period)) : std::nullopt;
}

// A layout area is a count of thousandths of its unit; it must come to a whole number of
// 1e-8 m² (1234 thousandths of a square foot do not), and keeps the unit and its "12.345" text.
std::optional<AreaValue> buildingCostArea(std::int64_t thousandths, AreaUnit unit) {
    const base::BigInteger product =
        base::BigInteger(static_cast<long>(thousandths)) *
        base::BigInteger(static_cast<long>(squareMetreE8PerUnit(unit)));
    if (product % 1000 != 0) {
        return std::nullopt;
    }
    const QString text = QString::number(thousandths / 1000) + QLatin1Char('.') +
                         QStringLiteral("%1").arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
    ScalarResult<AreaValue> area = AreaValue::fromSquareMetreE8(product / 1000, unit, text);
    return area ? std::optional<AreaValue>(std::move(*area)) : std::nullopt;
}

std::optional<Money> buildingCostMoney(const CurrencyCode& currency, std::int64_t minorUnits) {
    ScalarResult<Money> money = Money::fromMinorUnits(currency, minorUnits);
    return money ? std::optional<Money>(std::move(*money)) : std::nullopt;
}

}  // namespace

StageAResult<BuildingCostAllocationPlan> calculateBuildingCost(
    const domain::BuildingCostReview& review,
    const domain::SharedBuildingConfiguration& configuration) {
    if (review.groupId() != configuration.groupId() ||
        review.configurationVersion() != configuration.version() ||
        review.currency() != configuration.currency()) {
        return buildingCostFail();
    }
    const ScalarResult<CurrencyCode> currency = CurrencyCode::parse(review.currency());
    if (!currency) {
        return buildingCostFail();
    }
    const QString portfolioId = configuration.portfolioId().text();
    const QString groupId = configuration.groupId().text();

    // Consecutive slices mostly share their layout and listings: what is made from those is
    // made once and shared, not copied into every period.
    struct LayoutParts {
        domain::DomainId id;
        int revision;
        QList<BuildingPhysicalPortion> portions;
        AreaValue wholeArea;
        LocalDate effectiveFrom;
        std::optional<LocalDate> effectiveToExclusive;
    };
    struct TargetParts {
        domain::DomainId layoutId;
        int layoutRevision;
        QList<domain::DomainId> sliceProperties;
        QList<BuildingListingMapping> mappings;
        QList<StageATargetProperty> properties;
        // Made after the slice's basis, whose refusal comes first.
        std::optional<StageATargetSnapshot> snapshot;
    };
    std::optional<LayoutParts> lastLayout;
    std::optional<TargetParts> lastTarget;

    QList<BuildingCostPeriodInput> periods;
    periods.reserve(review.slices().size());
    for (const domain::BuildingCostSlice& slice : review.slices()) {
        const std::optional<domain::BuildingLayout> layout = configuration.at(slice.start());
        if (!layout || !layout->enabled()) {
            return buildingCostFail();
        }
        const AreaUnit unit = layout->areaUnit() == domain::AreaUnit::squareFeet
                                  ? AreaUnit::squareFoot
                                  : AreaUnit::squareMetre;

        if (!lastTarget || lastTarget->layoutId != layout->id() ||
            lastTarget->layoutRevision != layout->revision() ||
            lastTarget->sliceProperties != slice.properties()) {
            QList<BuildingListingMapping> mappings;
            QList<StageATargetProperty> properties;
            for (const domain::BuildingPropertyMapping& mapping : layout->mappings()) {
                if (!slice.properties().contains(mapping.propertyId())) {
                    continue;
                }
                QList<QString> spaceIds;
                spaceIds.reserve(mapping.spaces().size());
                for (const domain::DomainId& space : mapping.spaces()) {
                    spaceIds.append(space.text());
                }
                properties.append(
                    StageATargetProperty(mapping.propertyId().text(), mappings.size()));
                mappings.append(BuildingListingMapping(mapping.propertyId().text(), portfolioId,
                                                       *currency, spaceIds));
            }
            if (mappings.size() != slice.properties().size()) {
                return buildingCostFail();
            }
            lastTarget = TargetParts{layout->id(),        layout->revision(),    slice.properties(),
                                     std::move(mappings), std::move(properties), std::nullopt};
        }

        if (!lastLayout || lastLayout->id != layout->id() ||
            lastLayout->revision != layout->revision()) {
            QList<BuildingPhysicalPortion> portions;
            portions.reserve(layout->spaces().size());
            for (const domain::BuildingSpace& space : layout->spaces()) {
                std::optional<AreaValue> area = buildingCostArea(space.area(), unit);
                if (!area) {
                    return buildingCostFail();
                }
                portions.append(BuildingPhysicalPortion(space.id().text(), std::move(*area)));
            }
            std::optional<AreaValue> wholeArea = buildingCostArea(layout->wholeArea(), unit);
            const std::optional<LocalDate> effectiveFrom =
                buildingCostDate(layout->effectiveFrom());
            const auto end = configuration.endExclusiveFor(*layout);
            if (!wholeArea || !effectiveFrom || !end) {
                return buildingCostFail();
            }
            std::optional<LocalDate> effectiveToExclusive;
            if (end->has_value()) {
                effectiveToExclusive = buildingCostDate(**end);
                if (!effectiveToExclusive) {
                    return buildingCostFail();
                }
            }
            lastLayout =
                LayoutParts{layout->id(),          layout->revision(), std::move(portions),
                            std::move(*wholeArea), *effectiveFrom,     effectiveToExclusive};
        }
        std::optional<ServicePeriod> slicePeriod = buildingCostPeriod(slice.start(), slice.end());
        if (!slicePeriod) {
            return buildingCostFail();
        }
        QList<QString> coveredIds;
        coveredIds.reserve(slice.spaces().size());
        for (const domain::DomainId& space : slice.spaces()) {
            coveredIds.append(space.text());
        }

        StageAResult<BuildingAreaBasis> basis = BuildingAreaBasis::create(BuildingAreaBasisInput{
            .buildingId = configuration.buildingId().text(),
            .groupId = groupId,
            .profileId = layout->id().text(),
            .profileRevision = layout->revision(),
            .portfolioId = portfolioId,
            .currency = *currency,
            .wholeBuildingArea = lastLayout->wholeArea,
            .effectiveFrom = lastLayout->effectiveFrom,
            .effectiveToExclusive = lastLayout->effectiveToExclusive,
            .costPeriod = std::move(*slicePeriod),
            .coverage = slice.wholeBuilding() ? BuildingBillCoverage::wholeBuilding
                                              : BuildingBillCoverage::selectedPortions,
            .portions = lastLayout->portions,
            .mappings = lastTarget->mappings,
            .coveredPortionIds = std::move(coveredIds),
            .includeUnassignedArea = slice.unassignedArea(),
            .disjointPhysicalAreasConfirmed = layout->physicalAreasReviewed(),
        });
        if (!basis) {
            return std::unexpected(basis.error());
        }
        if (!lastTarget->snapshot) {
            StageAResult<StageATargetSnapshot> snapshot = StageATargetSnapshot::create(
                review.requestId().text(), portfolioId, StageATargetKind::propertyGroup, groupId,
                lastTarget->properties, review.groupVersion());
            if (!snapshot) {
                return std::unexpected(snapshot.error());
            }
            lastTarget->snapshot = std::move(*snapshot);
        }
        std::optional<Money> amount = buildingCostMoney(*currency, slice.amount());
        if (!amount) {
            return buildingCostFail();
        }
        periods.append(BuildingCostPeriodInput{
            .basis = std::move(*basis),
            .targetSnapshot = *lastTarget->snapshot,
            .amount = std::move(*amount),
            .amountBasis = slice.documentedAmount() ? BuildingPeriodAmountBasis::documented
                                                    : BuildingPeriodAmountBasis::reviewedSchedule,
        });
    }

    const std::optional<ServicePeriod> billPeriod =
        buildingCostPeriod(review.start(), review.end());
    const VersionResult<CalculationVersion> version =
        CalculationVersionRegistry::lookupById(u"stage-a-allocation");
    const std::optional<Money> amount = buildingCostMoney(*currency, review.amount());
    if (!billPeriod || !version || !amount) {
        return buildingCostFail();
    }
    return BuildingCostAllocationPlan::preview(*version, *billPeriod, *amount,
                                               review.sourceId().text(), std::move(periods),
                                               review.requestId().text(), review.sourceRevision());
}

}  // namespace corvel::engine
