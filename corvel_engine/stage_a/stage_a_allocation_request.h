#pragma once

#include "corvel_engine/scalars/money.h"
#include "corvel_engine/stage_a/stage_a_failure.h"
#include "corvel_engine/stage_a/stage_a_fixed_input.h"
#include "corvel_engine/stage_a/stage_a_percentage_input.h"
#include "corvel_engine/stage_a/stage_a_target_snapshot.h"
#include "corvel_engine/version/calculation_version.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace corvel::engine {

class BuildingAreaBasis;

// What is split, over whom and how: the expense with its amount and revision,
// the frozen target, the method and its inputs. Only create() makes one, so a
// request that exists is one the allocator can split.
class StageAAllocationRequest {
public:
    // Operation "allocation_request_create", first failure wins: malformed request,
    // expense or portfolio id (`malformedStableId`); source revision below 1 or a
    // snapshot of another portfolio (`invalidTargetSnapshot`); a version other than
    // "stage-a-allocation" 1.0.0 "stage-a-v1" (`calculationVersionMismatch`); a
    // building basis present other than exactly for buildingArea
    // (`unexpectedMethodInput`); a basis of another portfolio, group or listing set
    // (`invalidTargetSnapshot`) or currency (`currencyMismatch`); a method that does
    // not fit the target kind or carries inputs it does not use
    // (`invalidMethodTarget`); then the percentage or fixed-amount inputs. The
    // inputs are kept sorted by the target position of their property.
    static StageAResult<StageAAllocationRequest> create(
        const QString& requestId, const QString& originalExpenseId, const QString& portfolioId,
        const Money& originalAmount, std::int64_t sourceRevision,
        const StageATargetSnapshot& targetSnapshot, StageAAllocationMethod method,
        const CalculationVersion& calculationVersion,
        std::shared_ptr<const BuildingAreaBasis> buildingBasis = nullptr,
        const QList<StageAFixedInput>& fixedAmounts = {},
        const QList<StageAPercentageInput>& percentages = {});

    const QString& requestId() const { return requestId_; }
    const QString& originalExpenseId() const { return originalExpenseId_; }
    const QString& portfolioId() const { return portfolioId_; }
    const Money& originalAmount() const { return originalAmount_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    const StageATargetSnapshot& targetSnapshot() const { return targetSnapshot_; }
    StageAAllocationMethod method() const { return method_; }
    // Sorted by target position; empty unless the method is percentageSplit.
    const QList<StageAPercentageInput>& percentages() const { return percentages_; }
    // Sorted by target position; empty unless the method is fixedAmountSplit.
    const QList<StageAFixedInput>& fixedAmounts() const { return fixedAmounts_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }
    // Present exactly for buildingArea.
    const std::shared_ptr<const BuildingAreaBasis>& buildingBasis() const { return buildingBasis_; }

    // {"request_id", "original_expense_id", "portfolio_id", "original_amount",
    //  "source_revision", "target_snapshot", "method", "percentages",
    //  "fixed_amounts", "calculation_version", "building_basis" (only with a basis)};
    // built on each call.
    base::JsonObject toJson() const;
    // The compact text of toJson(); the preview's input fingerprint is its digest. Written
    // once at creation: a long building plan holds thousands of requests, and their text is
    // a fraction of the size of their trees.
    const QByteArray& toCanonicalJson() const { return canonical_; }

private:
    StageAAllocationRequest(QString requestId, QString originalExpenseId, QString portfolioId,
                            Money originalAmount, std::int64_t sourceRevision,
                            StageATargetSnapshot targetSnapshot, StageAAllocationMethod method,
                            QList<StageAPercentageInput> percentages,
                            QList<StageAFixedInput> fixedAmounts,
                            CalculationVersion calculationVersion,
                            std::shared_ptr<const BuildingAreaBasis> buildingBasis)
        : requestId_(std::move(requestId)),
          originalExpenseId_(std::move(originalExpenseId)),
          portfolioId_(std::move(portfolioId)),
          originalAmount_(std::move(originalAmount)),
          sourceRevision_(sourceRevision),
          targetSnapshot_(std::move(targetSnapshot)),
          method_(method),
          percentages_(std::move(percentages)),
          fixedAmounts_(std::move(fixedAmounts)),
          calculationVersion_(std::move(calculationVersion)),
          buildingBasis_(std::move(buildingBasis)),
          canonical_(base::writeCompactJson(base::JsonValue(toJson()))) {}

    QString requestId_;
    QString originalExpenseId_;
    QString portfolioId_;
    Money originalAmount_;
    std::int64_t sourceRevision_;
    StageATargetSnapshot targetSnapshot_;
    StageAAllocationMethod method_;
    QList<StageAPercentageInput> percentages_;
    QList<StageAFixedInput> fixedAmounts_;
    CalculationVersion calculationVersion_;
    std::shared_ptr<const BuildingAreaBasis> buildingBasis_;
    QByteArray canonical_;
};

}  // namespace corvel::engine
