#include "corvel_engine/mortgage_reconciliation/mortgage_building_allocation.h"

#include "corvel_engine/stage_a/building_cost_calculator.h"

#include "corvel_domain/buildings/building_cost_snapshot.h"
#include "corvel_domain/mortgage/mortgage_record_input.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

using MortgageBuildingFailure = std::unexpected<QString>;

MortgageBuildingFailure mortgageBuildingFailure(const char* code) {
    return std::unexpected(QString::fromLatin1(code));
}

// Every building period of the plan starts and ends in the same calendar month.
bool mortgageBuildingPeriodsMonthly(const BuildingCostAllocationPlan& plan) {
    return std::ranges::all_of(plan.periodPreviews(), [](const StageAAllocationPreview& preview) {
        const auto& basis = preview.request().buildingBasis();
        if (!basis) {
            return false;
        }
        const ServicePeriod& period = basis->costPeriod();
        return period.start().year() == period.end().year() &&
               period.start().month() == period.end().month();
    });
}

// The choices name exactly the plan's listings and are plain valid choices without an area
// fraction (the split already carries the building's areas).
bool mortgageBuildingRentalChoicesValid(const domain::MortgageBuildingComponent& component,
                                        const BuildingCostAllocationPlan& plan) {
    QSet<QString> listings;
    for (const auto& [propertyId, totalMinor] : plan.propertyTotalsMinor()) {
        listings.insert(propertyId);
    }
    if (component.rentalChoices.size() != listings.size()) {
        return false;
    }
    for (auto it = component.rentalChoices.cbegin(); it != component.rentalChoices.cend(); ++it) {
        const domain::MortgageMonthlyRentalShare& choice = it.value();
        if (!listings.contains(it.key().text()) || !choice.isValid() ||
            choice.areaNumerator().has_value() || choice.areaDenominator().has_value()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<QList<MortgageBuildingAmount>, QString> mortgageBuildingAmounts(
    const domain::MortgageRecordInput& input) {
    const domain::MortgageRecordInputFields& fields = input.fields();
    QList<MortgageBuildingAmount> amounts;
    if (input.kind() == domain::MortgageRecordKind::monthlyStatement) {
        const auto month = input.monthlyCostPeriod();
        if (!month) {
            return mortgageBuildingFailure("mortgage_building_month_required");
        }
        const std::pair<const char*, const std::optional<std::int64_t>*> monthly[]{
            {"monthly.principal", &fields.principalMinor},
            {"monthly.interest", &fields.interestMinor},
            {"monthly.escrow", &fields.escrowMinor},
        };
        for (const auto& [key, amount] : monthly) {
            if (amount->has_value()) {
                amounts.append({QString::fromLatin1(key), **amount, month->first, month->second});
            }
        }
    }
    for (const domain::MortgageCategoryAmount& category : fields.categories) {
        if (!category.amountMinor()) {
            continue;
        }
        const QString key = category.key();
        if (std::ranges::any_of(
                amounts, [&](const MortgageBuildingAmount& amount) { return amount.key == key; })) {
            return mortgageBuildingFailure("mortgage_building_component_duplicate");
        }
        amounts.append(
            {key, *category.amountMinor(), category.coverageStart(), category.coverageEnd()});
    }
    return amounts;
}

std::expected<QMap<QString, BuildingCostAllocationPlan>, QString>
requireMortgageBuildingAllocations(const domain::MortgageRecordInput& input,
                                   const domain::DomainId& portfolioId,
                                   const domain::DomainId& recordId, std::int64_t revision) {
    const domain::MortgageRecordInputFields& fields = input.fields();
    if (fields.allocationViewOf) {
        return mortgageBuildingFailure("mortgage_allocation_view_not_a_record");
    }
    const auto target = input.target();
    if (!target) {
        return std::unexpected(target.error().message());
    }
    if (target->kind == domain::MortgageTargetKind::property) {
        if (!fields.buildingComponents.isEmpty()) {
            return mortgageBuildingFailure("mortgage_building_target_required");
        }
        return QMap<QString, BuildingCostAllocationPlan>{};
    }
    if (!fields.rentalUse.isEmpty() || fields.monthlyRentalShare ||
        !fields.annualRentalShares.isEmpty()) {
        return mortgageBuildingFailure("mortgage_building_double_rental_basis");
    }
    const auto amounts = mortgageBuildingAmounts(input);
    if (!amounts) {
        return std::unexpected(amounts.error());
    }
    if (amounts->isEmpty() || amounts->size() != fields.buildingComponents.size() ||
        std::ranges::any_of(*amounts, [&](const MortgageBuildingAmount& amount) {
            return !fields.buildingComponents.contains(amount.key);
        })) {
        return mortgageBuildingFailure("mortgage_building_review_required");
    }

    QMap<QString, BuildingCostAllocationPlan> plans;
    for (auto it = fields.buildingComponents.cbegin(); it != fields.buildingComponents.cend();
         ++it) {
        const domain::BuildingCostSnapshot& snapshot = it.value().allocation;
        const domain::BuildingCostReview& review = snapshot.review();
        const domain::SharedBuildingConfiguration& configuration = snapshot.configuration();
        const MortgageBuildingAmount& amount =
            *std::ranges::find(*amounts, it.key(), &MortgageBuildingAmount::key);

        if (review.sourceId() != recordId || review.sourceRevision() > revision ||
            review.groupId() != target->id || configuration.portfolioId() != portfolioId ||
            review.currency() != fields.currencyCode || review.amount() != amount.amountMinor ||
            review.start() != amount.start || review.end() != amount.end) {
            return mortgageBuildingFailure("mortgage_building_source_mismatch");
        }
        const auto plan = calculateBuildingCost(review, configuration);
        if (!plan || plan->fingerprint() != snapshot.calculationFingerprint() ||
            plan->privateExcludedMinor() != base::BigInteger(snapshot.excludedMinor())) {
            return mortgageBuildingFailure("mortgage_building_calculation_invalid");
        }
        if (input.kind() == domain::MortgageRecordKind::annualDocument &&
            !mortgageBuildingPeriodsMonthly(*plan)) {
            return mortgageBuildingFailure("mortgage_building_monthly_schedule_required");
        }
        if (!mortgageBuildingRentalChoicesValid(it.value(), *plan)) {
            return mortgageBuildingFailure("mortgage_building_rental_choices_invalid");
        }
        plans.insert(it.key(), *plan);
    }
    return plans;
}

}  // namespace corvel::engine
