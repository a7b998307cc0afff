#include "corvel_engine/rental_use/building_rental_use_plan.h"

#include "corvel_engine/rental_use/stage_b_calculator.h"
#include "corvel_engine/rental_use/stage_b_source_amount.h"
#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include "corvel_base/json/json.h"

#include <algorithm>

namespace corvel::engine {

namespace {

std::unexpected<StageBFailure> rentalUsePlanReject(StageBFailureCode code) {
    return stageBRejected(code);
}

// a + amount × factor, reduced.
ExactRatio rentalUsePlanAddWeighted(const ExactRatio& sum, const base::BigInteger& amount,
                                    const ExactRatio& factor) {
    const base::BigInteger numerator =
        sum.numerator() * factor.denominator() + amount * factor.numerator() * sum.denominator();
    // Both denominators are positive, so the product is too and create cannot refuse.
    return *ExactRatio::create(numerator, sum.denominator() * factor.denominator());
}

}  // namespace

StageBResult<BuildingRentalUsePlan> BuildingRentalUsePlan::preview(
    const BuildingCostAllocationPlan& costPlan, const QString& propertyId,
    const QList<StageBCalculationRequest>& requests) {
    QList<const StageAAllocationPreview*> periods;
    for (const StageAAllocationPreview& preview : costPlan.periodPreviews()) {
        for (const StageAShare& share : preview.shares()) {
            if (share.propertyId() == propertyId) {
                periods.append(&preview);
                break;
            }
        }
    }
    if (periods.isEmpty() || periods.size() != requests.size()) {
        return rentalUsePlanReject(StageBFailureCode::propertyMismatch);
    }

    const CurrencyCode& currency = costPlan.originalAmount().currencyCode();
    QList<StageBRentalUseResult> results;
    results.reserve(periods.size());
    base::BigInteger rentalSum = 0;
    ExactRatio weightedSum = ExactRatio::zero();
    for (qsizetype i = 0; i < periods.size(); ++i) {
        const StageBCalculationRequest& request = requests[i];
        const StageBResult<StageBSourceAmount> source =
            StageBSourceAmount::fromBuildingAllocation(*periods[i], propertyId);
        if (!source) {
            return std::unexpected(source.error());
        }
        if (base::writeCompactJson(source->toJson()) !=
            base::writeCompactJson(request.source().toJson())) {
            return rentalUsePlanReject(StageBFailureCode::periodMismatch);
        }
        if (request.method() != requests.first().method() || request.nightOverride()) {
            return rentalUsePlanReject(StageBFailureCode::unexpectedMethodInput);
        }
        StageBResult<StageBRentalUseResult> result = StageBCalculator::calculate(request);
        if (!result) {
            return std::unexpected(result.error());
        }
        if (result->state() != StageBCalculationState::complete || !result->exactFactor() ||
            !result->rentalUseAmount()) {
            return rentalUsePlanReject(StageBFailureCode::unexpectedMethodInput);
        }
        rentalSum += result->rentalUseAmount()->bigMinorUnits();
        weightedSum = rentalUsePlanAddWeighted(
            weightedSum, abs(source->propertyAssignedAmount().bigMinorUnits()),
            *result->exactFactor());
        results.append(std::move(*result));
    }

    const base::BigInteger total = costPlan.propertyTotalMinor(propertyId).value_or(0);
    const ScalarResult<Money> rental = Money::fromBigIntMinorUnits(currency, rentalSum);
    const ScalarResult<Money> nonRental = Money::fromBigIntMinorUnits(currency, total - rentalSum);
    if (!rental || !nonRental) {
        return rentalUsePlanReject(StageBFailureCode::unexpectedMethodInput);
    }

    ExactRatio factor = ExactRatio::zero();
    if (total != 0) {
        factor = *weightedSum.divide(*ExactRatio::create(abs(total), 1));
    } else {
        const ExactRatio& first = *results.first().exactFactor();
        const bool shared = std::all_of(
            results.cbegin(), results.cend(),
            [&](const StageBRentalUseResult& result) { return *result.exactFactor() == first; });
        if (shared) {
            factor = first;
        }
    }
    return BuildingRentalUsePlan(costPlan, std::move(results), *rental, *nonRental,
                                 std::move(factor));
}

std::optional<std::int64_t> BuildingRentalUsePlan::roundedPeriod(const Money& amount,
                                                                 const ExactRatio& factor) {
    const FinanceKernelResult<BoundedMoneyRoundingResult> rounded =
        MoneyRounding::multiplyByBoundedFactor(CalculationVersionRegistry::moneyTypes(), factor,
                                               amount);
    if (!rounded) {
        return std::nullopt;
    }
    return rounded->rounded().rounded().minorUnits();
}

}  // namespace corvel::engine
