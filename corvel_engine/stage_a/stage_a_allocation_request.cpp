#include "corvel_engine/stage_a/stage_a_allocation_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/stage_a/building_area_basis.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include "corvel_base/numbers/big_integer.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

constexpr const char* kAllocationRequestOperation = "allocation_request_create";

using StageARequestCode = StageAFailureCode;

std::unexpected<StageAFailure> stageARequestRejected(StageARequestCode code,
                                                     QList<QString> safeIds = {}) {
    return stageARejected(code, kAllocationRequestOperation, std::move(safeIds));
}

// The checks a building basis must pass to serve this request's target and amount.
std::optional<StageARequestCode> requestBasisMismatch(const BuildingAreaBasis& basis,
                                                      const QString& portfolioId,
                                                      const StageATargetSnapshot& snapshot,
                                                      const Money& originalAmount) {
    if (basis.portfolioId() != portfolioId || !snapshot.sourceTargetId() ||
        basis.groupId() != *snapshot.sourceTargetId() ||
        basis.listingAreasE8().size() != snapshot.properties().size()) {
        return StageARequestCode::invalidTargetSnapshot;
    }
    for (const StageATargetProperty& property : snapshot.properties()) {
        if (!basis.listingAreasE8().contains(property.propertyId())) {
            return StageARequestCode::invalidTargetSnapshot;
        }
    }
    if (basis.currency() != originalAmount.currencyCode()) {
        return StageARequestCode::currencyMismatch;
    }
    return std::nullopt;
}

bool stageAMethodFitsTarget(StageAAllocationMethod method, StageATargetKind kind,
                            bool hasPercentages, bool hasFixedAmounts) {
    using M = StageAAllocationMethod;
    using K = StageATargetKind;
    const bool splitKind =
        kind == K::propertyGroup || kind == K::selectedProperties || kind == K::portfolio;
    switch (method) {
        case M::directProperty:
            return kind == K::directProperty && !hasPercentages && !hasFixedAmounts;
        case M::sharedGroup:
        case M::buildingArea:
            return kind == K::propertyGroup && !hasPercentages && !hasFixedAmounts;
        case M::sharedPortfolio:
            return kind == K::portfolio && !hasPercentages && !hasFixedAmounts;
        case M::equalSplit:
            return splitKind && !hasPercentages && !hasFixedAmounts;
        case M::percentageSplit:
            return splitKind && !hasFixedAmounts;
        case M::fixedAmountSplit:
            return splitKind && !hasPercentages;
    }
    return false;
}

// Every input names a distinct member, and every member is named once.
std::optional<StageARequestCode> inputMembershipMismatch(
    const QList<QString>& inputIds, const QHash<QString, std::int64_t>& positions) {
    for (const QString& id : inputIds) {
        if (!isStableFinanceId(id)) {
            return StageARequestCode::malformedStableId;
        }
    }
    QSet<QString> distinct;
    distinct.reserve(inputIds.size());
    for (const QString& id : inputIds) {
        distinct.insert(id);
    }
    if (distinct.size() != inputIds.size()) {
        return StageARequestCode::duplicateTarget;
    }
    if (inputIds.size() != positions.size()) {
        return StageARequestCode::partialTargets;
    }
    for (const QString& id : inputIds) {
        if (!positions.contains(id)) {
            return StageARequestCode::partialTargets;
        }
    }
    return std::nullopt;
}

template <class Input>
QList<QString> inputPropertyIds(const QList<Input>& inputs) {
    QList<QString> ids;
    ids.reserve(inputs.size());
    for (const Input& input : inputs) {
        ids.append(input.propertyId());
    }
    return ids;
}

std::optional<StageAFailure> stageAPercentageFailure(
    const QList<StageAPercentageInput>& percentages,
    const QHash<QString, std::int64_t>& positions) {
    if (const auto code = inputMembershipMismatch(inputPropertyIds(percentages), positions)) {
        return StageAFailure(*code, QString::fromLatin1(kAllocationRequestOperation));
    }
    // What is left of the whole after each ratio; reduced at every step.
    ExactRatio unclaimed = ExactRatio::one();
    for (const StageAPercentageInput& input : percentages) {
        const ExactRatio& ratio = input.exactRatio();
        if (ratio.numerator().sign() < 0 || ratio.numerator() > ratio.denominator()) {
            return StageAFailure(StageARequestCode::percentageOutOfRange,
                                 QString::fromLatin1(kAllocationRequestOperation),
                                 {input.propertyId()});
        }
        unclaimed = unclaimed.subtract(ratio);
    }
    if (unclaimed != ExactRatio::zero()) {
        return StageAFailure(StageARequestCode::percentageTotalMismatch,
                             QString::fromLatin1(kAllocationRequestOperation));
    }
    return std::nullopt;
}

std::optional<StageAFailure> stageAFixedAmountFailure(const QList<StageAFixedInput>& fixedAmounts,
                                                      const QHash<QString, std::int64_t>& positions,
                                                      const Money& original) {
    if (const auto code = inputMembershipMismatch(inputPropertyIds(fixedAmounts), positions)) {
        return StageAFailure(*code, QString::fromLatin1(kAllocationRequestOperation));
    }
    const std::int64_t originalMinor = original.minorUnits();
    base::BigInteger total;
    for (const StageAFixedInput& input : fixedAmounts) {
        if (input.amount().currencyCode() != original.currencyCode()) {
            return StageAFailure(StageARequestCode::currencyMismatch,
                                 QString::fromLatin1(kAllocationRequestOperation),
                                 {input.propertyId()});
        }
        const std::int64_t minor = input.amount().minorUnits();
        const bool signAgrees =
            originalMinor > 0 ? minor >= 0 : (originalMinor < 0 ? minor <= 0 : minor == 0);
        if (!signAgrees) {
            return StageAFailure(StageARequestCode::fixedSignMismatch,
                                 QString::fromLatin1(kAllocationRequestOperation),
                                 {input.propertyId()});
        }
        total += base::BigInteger(minor);
    }
    if (total != base::BigInteger(originalMinor)) {
        return StageAFailure(StageARequestCode::fixedTotalMismatch,
                             QString::fromLatin1(kAllocationRequestOperation));
    }
    return std::nullopt;
}

template <class Input>
QList<Input> sortedByTargetPosition(QList<Input> inputs,
                                    const QHash<QString, std::int64_t>& positions) {
    std::sort(inputs.begin(), inputs.end(), [&positions](const Input& a, const Input& b) {
        return positions.value(a.propertyId()) < positions.value(b.propertyId());
    });
    return inputs;
}

template <class Input>
base::JsonArray requestInputsJson(const QList<Input>& inputs) {
    base::JsonArray array;
    array.reserve(inputs.size());
    for (const Input& input : inputs) {
        array.append(input.toJson());
    }
    return array;
}

}  // namespace

StageAResult<StageAAllocationRequest> StageAAllocationRequest::create(
    const QString& requestId, const QString& originalExpenseId, const QString& portfolioId,
    const Money& originalAmount, std::int64_t sourceRevision,
    const StageATargetSnapshot& targetSnapshot, StageAAllocationMethod method,
    const CalculationVersion& calculationVersion,
    std::shared_ptr<const BuildingAreaBasis> buildingBasis,
    const QList<StageAFixedInput>& fixedAmounts, const QList<StageAPercentageInput>& percentages) {
    if (!isStableFinanceId(requestId) || !isStableFinanceId(originalExpenseId) ||
        !isStableFinanceId(portfolioId)) {
        return stageARequestRejected(StageARequestCode::malformedStableId);
    }
    if (sourceRevision <= 0 || targetSnapshot.portfolioId() != portfolioId) {
        return stageARequestRejected(StageARequestCode::invalidTargetSnapshot);
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"stage-a-allocation");
    if (!registered.isSuccess() || *registered != calculationVersion) {
        return stageARequestRejected(StageARequestCode::calculationVersionMismatch);
    }
    if ((buildingBasis != nullptr) != (method == StageAAllocationMethod::buildingArea)) {
        return stageARequestRejected(StageARequestCode::unexpectedMethodInput);
    }
    if (buildingBasis) {
        if (const auto code =
                requestBasisMismatch(*buildingBasis, portfolioId, targetSnapshot, originalAmount)) {
            return stageARequestRejected(*code);
        }
    }
    if (!stageAMethodFitsTarget(method, targetSnapshot.targetKind(), !percentages.isEmpty(),
                                !fixedAmounts.isEmpty())) {
        return stageARequestRejected(StageARequestCode::invalidMethodTarget);
    }

    QList<StageAPercentageInput> sortedPercentages;
    QList<StageAFixedInput> sortedFixedAmounts;
    if (method == StageAAllocationMethod::percentageSplit ||
        method == StageAAllocationMethod::fixedAmountSplit) {
        QHash<QString, std::int64_t> positions;
        positions.reserve(targetSnapshot.properties().size());
        for (const StageATargetProperty& property : targetSnapshot.properties()) {
            positions.insert(property.propertyId(), property.position());
        }
        if (method == StageAAllocationMethod::percentageSplit) {
            if (auto failure = stageAPercentageFailure(percentages, positions)) {
                return std::unexpected(std::move(*failure));
            }
            sortedPercentages = sortedByTargetPosition(percentages, positions);
        } else {
            if (auto failure = stageAFixedAmountFailure(fixedAmounts, positions, originalAmount)) {
                return std::unexpected(std::move(*failure));
            }
            sortedFixedAmounts = sortedByTargetPosition(fixedAmounts, positions);
        }
    }
    return StageAAllocationRequest(requestId, originalExpenseId, portfolioId, originalAmount,
                                   sourceRevision, targetSnapshot, method,
                                   std::move(sortedPercentages), std::move(sortedFixedAmounts),
                                   calculationVersion, std::move(buildingBasis));
}

base::JsonObject StageAAllocationRequest::toJson() const {
    base::JsonObject json{
        {QStringLiteral("request_id"), requestId_},
        {QStringLiteral("original_expense_id"), originalExpenseId_},
        {QStringLiteral("portfolio_id"), portfolioId_},
        {QStringLiteral("original_amount"), originalAmount_.toJson()},
        {QStringLiteral("source_revision"), sourceRevision_},
        {QStringLiteral("target_snapshot"), targetSnapshot_.toJson()},
        {QStringLiteral("method"), base::enumText(method_)},
        {QStringLiteral("percentages"), requestInputsJson(percentages_)},
        {QStringLiteral("fixed_amounts"), requestInputsJson(fixedAmounts_)},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
    if (buildingBasis_) {
        json.insert(QStringLiteral("building_basis"), buildingBasis_->toJson());
    }
    return json;
}

}  // namespace corvel::engine
