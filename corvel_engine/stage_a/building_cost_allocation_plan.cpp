#include "corvel_engine/stage_a/building_cost_allocation_plan.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/stage_a/stage_a_allocation_request.h"
#include "corvel_engine/stage_a/stage_a_allocator.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace corvel::engine {

namespace {

std::unexpected<StageAFailure> periodPlanReject(StageAFailureCode code) {
    return stageARejected(code, "building_period_plan");
}

// What the plan remembers of a layout revision once a period has used it.
struct PeriodPlanLayout {
    QString digest;
    std::optional<LocalDate> effectiveFrom;
    std::optional<LocalDate> effectiveToExclusive;
    QHash<QString, QString> mappingDigests;
};

QString periodPlanLayoutDigest(const BuildingAreaBasis& basis) {
    base::JsonArray portions;
    portions.reserve(basis.portions().size());
    for (const BuildingPhysicalPortion& portion : basis.portions()) {
        portions.append(portion.toJson());
    }
    const std::optional<LocalDate>& until = basis.effectiveToExclusive();
    return compactJsonDigest(base::JsonObject{
        {QStringLiteral("whole_area"), basis.wholeBuildingArea().toJson()},
        {QStringLiteral("portions"), portions},
        {QStringLiteral("from"), basis.effectiveFrom().toIso8601String()},
        {QStringLiteral("until"),
         until ? base::JsonValue(until->toIso8601String()) : base::JsonValue()},
    });
}

// Two effective ranges, each from its first day up to an exclusive end (none: open-ended).
bool periodPlanRangesOverlap(const LocalDate& aFrom, const std::optional<LocalDate>& aUntil,
                             const LocalDate& bFrom, const std::optional<LocalDate>& bUntil) {
    return (!aUntil || bFrom < *aUntil) && (!bUntil || aFrom < *bUntil);
}

bool periodPlanSignFits(const base::BigInteger& plan, const base::BigInteger& period) {
    if (plan == 0) {
        return period == 0;
    }
    return period == 0 || period.sign() == plan.sign();
}

QString periodPlanDecimal(const base::BigInteger& value) {
    return QString::fromStdString(value.toStdString());
}

}  // namespace

BuildingCostAllocationPlan::BuildingCostAllocationPlan(
    QString requestId, QString originalExpenseId, std::int64_t sourceRevision, Money originalAmount,
    ServicePeriod costPeriod, QList<BuildingPeriodAmountBasis> amountBases,
    QList<StageAAllocationPreview> periodPreviews)
    : requestId_(std::move(requestId)),
      originalExpenseId_(std::move(originalExpenseId)),
      sourceRevision_(sourceRevision),
      originalAmount_(std::move(originalAmount)),
      costPeriod_(std::move(costPeriod)),
      amountBases_(std::move(amountBases)),
      periodPreviews_(std::move(periodPreviews)) {
    QHash<QString, qsizetype> index;
    for (const StageAAllocationPreview& preview : periodPreviews_) {
        for (const StageAShare& share : preview.shares()) {
            const auto found = index.constFind(share.propertyId());
            if (found == index.constEnd()) {
                index.insert(share.propertyId(), propertyTotalsMinor_.size());
                propertyTotalsMinor_.append(
                    {share.propertyId(), share.finalShare().bigMinorUnits()});
            } else {
                propertyTotalsMinor_[*found].second += share.finalShare().bigMinorUnits();
            }
        }
        if (preview.privateExcludedAmount()) {
            privateExcludedMinor_ += preview.privateExcludedAmount()->bigMinorUnits();
        }
    }
}

StageAResult<BuildingCostAllocationPlan> BuildingCostAllocationPlan::preview(
    const CalculationVersion& calculationVersion, const ServicePeriod& costPeriod,
    const Money& originalAmount, const QString& originalExpenseId,
    QList<BuildingCostPeriodInput> periods, const QString& requestId, std::int64_t sourceRevision) {
    if (!isStableFinanceId(requestId) || !isStableFinanceId(originalExpenseId) ||
        sourceRevision <= 0) {
        return periodPlanReject(StageAFailureCode::invalidTargetSnapshot);
    }
    std::stable_sort(periods.begin(), periods.end(),
                     [](const BuildingCostPeriodInput& a, const BuildingCostPeriodInput& b) {
                         return a.basis.costPeriod().start() < b.basis.costPeriod().start();
                     });
    if (periods.isEmpty() || periods.size() > maximumPeriods ||
        periods.first().basis.costPeriod().start() != costPeriod.start() ||
        periods.last().basis.costPeriod().end() != costPeriod.end()) {
        return periodPlanReject(StageAFailureCode::buildingPeriodReviewRequired);
    }

    const BuildingAreaBasis& first = periods.first().basis;
    const base::BigInteger planMinor = originalAmount.bigMinorUnits();
    QHash<QString, PeriodPlanLayout> layouts;
    QList<QString> layoutOrder;
    base::BigInteger total = 0;
    const BuildingAreaBasis* previous = nullptr;
    for (const BuildingCostPeriodInput& period : periods) {
        const BuildingAreaBasis& basis = period.basis;
        if (basis.buildingId() != first.buildingId() || basis.groupId() != first.groupId() ||
            basis.portfolioId() != first.portfolioId()) {
            return periodPlanReject(StageAFailureCode::invalidTargetSnapshot);
        }
        if (period.amount.currencyCode() != originalAmount.currencyCode() ||
            originalAmount.currencyCode() != basis.currency()) {
            return periodPlanReject(StageAFailureCode::currencyMismatch);
        }
        const QString key =
            basis.profileId() + QLatin1Char(':') + QString::number(basis.profileRevision());
        const QString digest = periodPlanLayoutDigest(basis);
        auto known = layouts.find(key);
        if (known != layouts.end() && known->digest != digest) {
            return periodPlanReject(StageAFailureCode::invalidTargetSnapshot);
        }
        for (const QString& otherKey : layoutOrder) {
            const PeriodPlanLayout& other = layouts[otherKey];
            if (otherKey != key &&
                periodPlanRangesOverlap(*other.effectiveFrom, other.effectiveToExclusive,
                                        basis.effectiveFrom(), basis.effectiveToExclusive())) {
                return periodPlanReject(StageAFailureCode::buildingPeriodReviewRequired);
            }
        }
        if (known == layouts.end()) {
            known = layouts.insert(
                key,
                PeriodPlanLayout{digest, basis.effectiveFrom(), basis.effectiveToExclusive(), {}});
            layoutOrder.append(key);
        }
        for (const BuildingListingMapping& mapping : basis.mappings()) {
            const QString mappingDigest = compactJsonDigest(mapping.toJson());
            const auto seen = known->mappingDigests.constFind(mapping.propertyId());
            if (seen != known->mappingDigests.constEnd() && *seen != mappingDigest) {
                return periodPlanReject(StageAFailureCode::invalidTargetSnapshot);
            }
            known->mappingDigests.insert(mapping.propertyId(), mappingDigest);
        }
        const base::BigInteger periodMinor = period.amount.bigMinorUnits();
        if (!periodPlanSignFits(planMinor, periodMinor)) {
            return periodPlanReject(StageAFailureCode::fixedSignMismatch);
        }
        if (previous != nullptr &&
            previous->costPeriod().end().daysUntil(basis.costPeriod().start()) != 1) {
            return periodPlanReject(StageAFailureCode::buildingPeriodReviewRequired);
        }
        total += periodMinor;
        previous = &basis;
    }
    if (total != planMinor) {
        return periodPlanReject(StageAFailureCode::fixedTotalMismatch);
    }

    QList<BuildingPeriodAmountBasis> amountBases;
    QList<StageAAllocationPreview> previews;
    amountBases.reserve(periods.size());
    previews.reserve(periods.size());
    for (const BuildingCostPeriodInput& period : periods) {
        // Stable for the same plan and building period, distinct between periods.
        const QString periodRequestId =
            QStringLiteral("building-period:") +
            compactJsonDigest(base::JsonArray{requestId, period.basis.costPeriod().toJson()});
        StageAResult<StageAAllocationRequest> request = StageAAllocationRequest::create(
            periodRequestId, originalExpenseId, first.portfolioId(), period.amount, sourceRevision,
            period.targetSnapshot, StageAAllocationMethod::buildingArea, calculationVersion,
            std::make_shared<const BuildingAreaBasis>(period.basis));
        if (!request) {
            return std::unexpected(request.error());
        }
        StageAResult<StageAAllocationPreview> preview = StageAAllocator::preview(*request);
        if (!preview) {
            return std::unexpected(preview.error());
        }
        amountBases.append(period.amountBasis);
        previews.append(std::move(*preview));
    }

    BuildingCostAllocationPlan plan(requestId, originalExpenseId, sourceRevision, originalAmount,
                                    costPeriod, std::move(amountBases), std::move(previews));
    // Each preview reconciles to its period and the periods to the cost; this keeps the
    // promise that the cost is counted once should either ever change.
    base::BigInteger counted = plan.privateExcludedMinor_;
    for (const auto& [propertyId, minor] : plan.propertyTotalsMinor_) {
        counted += minor;
    }
    if (counted != planMinor) {
        return periodPlanReject(StageAFailureCode::reconciliationMismatch);
    }
    return plan;
}

std::optional<base::BigInteger> BuildingCostAllocationPlan::propertyTotalMinor(
    const QString& propertyId) const {
    for (const auto& [id, minor] : propertyTotalsMinor_) {
        if (id == propertyId) {
            return minor;
        }
    }
    return std::nullopt;
}

base::JsonObject BuildingCostAllocationPlan::toJson() const {
    base::JsonArray periods;
    periods.reserve(periodPreviews_.size());
    for (qsizetype i = 0; i < periodPreviews_.size(); ++i) {
        periods.append(base::JsonObject{
            {QStringLiteral("amount_basis"), base::enumText(amountBases_[i])},
            {QStringLiteral("allocation"), periodPreviews_[i].toJson()},
        });
    }
    return base::JsonObject{
        {QStringLiteral("version"), QStringLiteral("building-cost-period-plan/1.0.0")},
        {QStringLiteral("request_id"), requestId_},
        {QStringLiteral("original_expense_id"), originalExpenseId_},
        {QStringLiteral("source_revision"), sourceRevision_},
        {QStringLiteral("original_amount"), originalAmount_.toJson()},
        {QStringLiteral("cost_period"), costPeriod_.toJson()},
        {QStringLiteral("period_amounts_reviewed"), true},
        {QStringLiteral("periods"), periods},
        {QStringLiteral("private_excluded_minor"), periodPlanDecimal(privateExcludedMinor_)},
        {QStringLiteral("atomic_plan_commit_required"), true},
        {QStringLiteral("independent_source_costs"), false},
    };
}

QString BuildingCostAllocationPlan::fingerprint() const {
    return compactJsonDigest(toJson());
}

}  // namespace corvel::engine
