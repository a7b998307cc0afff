#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/numbers/big_integer.h"
#include "corvel_engine/rental_use/service_period.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/stage_a/building_cost_period_input.h"
#include "corvel_engine/stage_a/building_period_amount_basis.h"
#include "corvel_engine/stage_a/stage_a_allocation_preview.h"
#include "corvel_engine/stage_a/stage_a_failure.h"
#include "corvel_engine/version/calculation_version.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::engine {

// One building cost split period by period: each building period has its own amount, layout
// and building-area split, the periods tile the bill period, and every minor unit of the cost
// lands in exactly one period. The periods are one unit: stored and committed together.
class BuildingCostAllocationPlan {
public:
    static constexpr qsizetype maximumPeriods = 2400;

    // Operation "building_period_plan" for the plan's own refusals (no safe ids); a period's
    // request or preview refusal comes back unchanged. The periods may come in any order.
    static StageAResult<BuildingCostAllocationPlan> preview(
        const CalculationVersion& calculationVersion, const ServicePeriod& costPeriod,
        const Money& originalAmount, const QString& originalExpenseId,
        QList<BuildingCostPeriodInput> periods, const QString& requestId,
        std::int64_t sourceRevision);

    const QString& requestId() const { return requestId_; }
    const QString& originalExpenseId() const { return originalExpenseId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    const Money& originalAmount() const { return originalAmount_; }
    const ServicePeriod& costPeriod() const { return costPeriod_; }
    // In period order, one per period.
    const QList<BuildingPeriodAmountBasis>& amountBases() const { return amountBases_; }
    const QList<StageAAllocationPreview>& periodPreviews() const { return periodPreviews_; }

    // Each listing's shares over all periods, in the order the listings first appear.
    const QList<std::pair<QString, base::BigInteger>>& propertyTotalsMinor() const {
        return propertyTotalsMinor_;
    }
    // The listing's total, or nothing when no period has a line for it.
    std::optional<base::BigInteger> propertyTotalMinor(const QString& propertyId) const;
    // The parts of every period that fell on space no listing occupies.
    const base::BigInteger& privateExcludedMinor() const { return privateExcludedMinor_; }

    // The "building-cost-period-plan/1.0.0" document.
    base::JsonObject toJson() const;
    // Lower-case hex SHA-256 of the document's canonical text.
    QString fingerprint() const;

private:
    BuildingCostAllocationPlan(QString requestId, QString originalExpenseId,
                               std::int64_t sourceRevision, Money originalAmount,
                               ServicePeriod costPeriod,
                               QList<BuildingPeriodAmountBasis> amountBases,
                               QList<StageAAllocationPreview> periodPreviews);

    QString requestId_;
    QString originalExpenseId_;
    std::int64_t sourceRevision_;
    Money originalAmount_;
    ServicePeriod costPeriod_;
    QList<BuildingPeriodAmountBasis> amountBases_;
    QList<StageAAllocationPreview> periodPreviews_;
    QList<std::pair<QString, base::BigInteger>> propertyTotalsMinor_;
    base::BigInteger privateExcludedMinor_;
};

}  // namespace corvel::engine
