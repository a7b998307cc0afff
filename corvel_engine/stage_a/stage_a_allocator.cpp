#include "corvel_engine/stage_a/stage_a_allocator.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/rounding/largest_remainder_apportionment.h"
#include "corvel_engine/stage_a/building_area_basis.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QHash>

#include <algorithm>

namespace corvel::engine {

namespace {

constexpr const char* kStageAPreviewOperation = "stage_a_preview";
constexpr const char* kStageAApportionOperation = "stage_a_apportion";
constexpr const char* kStageABuildingApportionOperation = "stage_a_building_apportion";

QString buildingPrivateStableId() {
    return QStringLiteral("building-private-unallocated");
}

QString buildingPropertyStableId(const QString& propertyId) {
    return QStringLiteral("property:") + propertyId;
}

// The lines of one method, before the preview around them is assembled.
struct StageALines {
    QList<StageAShare> shares;
    std::optional<Money> retainedAmount;
    std::optional<Money> privateExcludedAmount;
    QList<QString> stableRemainderOrder;
    QList<QString> remainderWinnerIds;
    std::optional<StageARetentionTrace> retentionTrace;
};

// What is fixed for every line of one preview.
struct StageALineContext {
    const StageAAllocationRequest& request;
    // The 32 hex digits shared by the preview id and every line id.
    QString idDigits;

    QString lineId(std::int64_t position) const {
        return QStringLiteral("stage-a-line:") + idDigits + QLatin1Char(':') +
               QString::number(position);
    }
    StageAShareTrace trace(const QString& propertyId, const char* reasonCode) const {
        return StageAShareTrace(request.originalExpenseId(), request.targetSnapshot().snapshotId(),
                                propertyId, request.method(), QString::fromLatin1(reasonCode));
    }
};

// Larger remainder first, then smaller position, then stable id by code unit: the
// order in which the units left over are handed out.
QList<QString> stableRemainderOrderOf(QList<ApportionmentShare> shares) {
    std::sort(shares.begin(), shares.end(),
              [](const ApportionmentShare& a, const ApportionmentShare& b) {
                  if (a.fractionalRemainderNumerator() != b.fractionalRemainderNumerator()) {
                      return a.fractionalRemainderNumerator() > b.fractionalRemainderNumerator();
                  }
                  if (a.position() != b.position()) {
                      return a.position() < b.position();
                  }
                  return a.stableId() < b.stableId();
              });
    QList<QString> order;
    order.reserve(shares.size());
    for (const ApportionmentShare& share : shares) {
        order.append(share.stableId());
    }
    return order;
}

StageAShare shareFromEngine(const StageALineContext& context, const ApportionmentShare& engine,
                            const QString& propertyId, std::int64_t position,
                            std::optional<ExactRatio> enteredPercentage, const char* reasonCode) {
    return StageAShare(context.lineId(position), propertyId, position, engine.share(),
                       engine.weight(), std::move(enteredPercentage), std::nullopt,
                       engine.exactQuotaNumerator(), engine.exactQuotaDenominator(),
                       engine.floorMagnitudeMinorUnits(), engine.fractionalRemainderNumerator(),
                       engine.receivedRemainderUnit(), context.trace(propertyId, reasonCode));
}

// A line that is exactly its own amount: quota |amount| / 1, nothing left over.
StageAShare wholeAmountShare(const StageALineContext& context, const StageATargetProperty& property,
                             const Money& amount, std::optional<base::BigInteger> enteredWeight,
                             std::optional<ExactRatio> enteredPercentage,
                             std::optional<Money> enteredFixedAmount, const char* reasonCode) {
    const base::BigInteger magnitude = abs(amount.bigMinorUnits());
    return StageAShare(context.lineId(property.position()), property.propertyId(),
                       property.position(), amount, std::move(enteredWeight),
                       std::move(enteredPercentage), std::move(enteredFixedAmount), magnitude,
                       base::BigInteger(1), magnitude, base::BigInteger(0), false,
                       context.trace(property.propertyId(), reasonCode));
}

StageAResult<StageALines> apportionedLines(const StageALineContext& context,
                                           const QList<base::BigInteger>& weights,
                                           const QHash<QString, ExactRatio>& enteredPercentages,
                                           const char* reasonCode,
                                           const CalculationVersion& apportionmentVersion) {
    const QList<StageATargetProperty>& properties = context.request.targetSnapshot().properties();
    QList<ApportionmentTarget> targets;
    targets.reserve(properties.size());
    for (qsizetype i = 0; i < properties.size(); ++i) {
        targets.append(
            ApportionmentTarget(properties[i].propertyId(), properties[i].position(), weights[i]));
    }
    const FinanceKernelResult<ApportionmentResult> result =
        LargestRemainderApportionment::apportion(apportionmentVersion,
                                                 context.request.originalAmount(), targets);
    if (!result) {
        return stageARejected(StageAFailureCode::apportionmentRejected, kStageAApportionOperation,
                              {base::enumText(result.error().code())});
    }
    StageALines lines;
    lines.shares.reserve(result->shares().size());
    for (const ApportionmentShare& engine : result->shares()) {
        const auto percentage = enteredPercentages.constFind(engine.stableId());
        lines.shares.append(shareFromEngine(context, engine, engine.stableId(), engine.position(),
                                            percentage == enteredPercentages.constEnd()
                                                ? std::nullopt
                                                : std::optional<ExactRatio>(*percentage),
                                            reasonCode));
    }
    lines.stableRemainderOrder = stableRemainderOrderOf(result->shares());
    lines.remainderWinnerIds = result->remainderWinnerIds();
    return lines;
}

base::BigInteger stageALeastCommonMultiple(const base::BigInteger& a, const base::BigInteger& b) {
    base::BigInteger x = a;
    base::BigInteger y = b;
    while (y.sign() != 0) {
        base::BigInteger next = x % y;
        x = std::move(y);
        y = std::move(next);
    }
    return (a / x) * b;
}

StageAResult<StageALines> stageAPercentageLines(const StageALineContext& context,
                                                const CalculationVersion& apportionmentVersion) {
    base::BigInteger common(1);
    QHash<QString, ExactRatio> ratios;
    ratios.reserve(context.request.percentages().size());
    for (const StageAPercentageInput& input : context.request.percentages()) {
        common = stageALeastCommonMultiple(common, input.exactRatio().denominator());
        ratios.insert(input.propertyId(), input.exactRatio());
    }
    // The ratios add up to exactly 1, so these weights add up to the common denominator.
    QList<base::BigInteger> weights;
    weights.reserve(context.request.targetSnapshot().properties().size());
    for (const StageATargetProperty& property : context.request.targetSnapshot().properties()) {
        const ExactRatio ratio = ratios.value(property.propertyId(), ExactRatio::zero());
        weights.append(ratio.numerator() * (common / ratio.denominator()));
    }
    return apportionedLines(context, weights, ratios, "stage_a.trace.percentage_split",
                            apportionmentVersion);
}

StageAResult<StageALines> stageABuildingLines(const StageALineContext& context,
                                              const CalculationVersion& apportionmentVersion) {
    const BuildingAreaBasis& basis = *context.request.buildingBasis();
    QList<QString> listingIds = basis.listingAreasE8().keys();
    std::sort(listingIds.begin(), listingIds.end());

    QList<ApportionmentTarget> targets;
    targets.reserve(listingIds.size() + 1);
    targets.append(ApportionmentTarget(buildingPrivateStableId(), 0, basis.excludedAreaE8()));
    for (qsizetype i = 0; i < listingIds.size(); ++i) {
        targets.append(ApportionmentTarget(buildingPropertyStableId(listingIds[i]), i + 1,
                                           basis.listingAreasE8().value(listingIds[i])));
    }
    const FinanceKernelResult<ApportionmentResult> result =
        LargestRemainderApportionment::apportion(apportionmentVersion,
                                                 context.request.originalAmount(), targets);
    if (!result) {
        return stageARejected(StageAFailureCode::apportionmentRejected,
                              kStageABuildingApportionOperation);
    }
    QHash<QString, qsizetype> byStableId;
    byStableId.reserve(result->shares().size());
    for (qsizetype i = 0; i < result->shares().size(); ++i) {
        byStableId.insert(result->shares()[i].stableId(), i);
    }

    StageALines lines;
    const auto privateShare = byStableId.constFind(buildingPrivateStableId());
    if (privateShare == byStableId.constEnd()) {
        return stageARejected(StageAFailureCode::reconciliationMismatch, kStageAPreviewOperation);
    }
    lines.privateExcludedAmount = result->shares()[*privateShare].share();
    const base::BigInteger& coveredArea = result->totalWeight();
    lines.shares.reserve(context.request.targetSnapshot().properties().size());
    for (const StageATargetProperty& property : context.request.targetSnapshot().properties()) {
        const auto found = byStableId.constFind(buildingPropertyStableId(property.propertyId()));
        if (found == byStableId.constEnd()) {
            return stageARejected(StageAFailureCode::reconciliationMismatch,
                                  kStageAPreviewOperation);
        }
        const ApportionmentShare& engine = result->shares()[*found];
        ScalarResult<ExactRatio> percentage = ExactRatio::create(engine.weight(), coveredArea);
        if (!percentage) {
            return stageARejected(StageAFailureCode::apportionmentRejected,
                                  kStageABuildingApportionOperation);
        }
        lines.shares.append(shareFromEngine(context, engine, property.propertyId(),
                                            property.position(), std::move(*percentage),
                                            "stage_a.trace.building_area_applied"));
    }
    lines.stableRemainderOrder = stableRemainderOrderOf(result->shares());
    lines.remainderWinnerIds = result->remainderWinnerIds();
    return lines;
}

StageAResult<StageALines> stageALinesFor(const StageALineContext& context,
                                         const CalculationVersion& apportionmentVersion) {
    const StageAAllocationRequest& request = context.request;
    const StageATargetSnapshot& snapshot = request.targetSnapshot();
    using M = StageAAllocationMethod;
    switch (request.method()) {
        case M::directProperty: {
            const StageATargetProperty& property = snapshot.properties().front();
            StageALines lines;
            lines.shares.append(wholeAmountShare(context, property, request.originalAmount(),
                                                 base::BigInteger(1), ExactRatio::one(),
                                                 std::nullopt, "stage_a.trace.direct_property"));
            lines.stableRemainderOrder.append(property.propertyId());
            return lines;
        }
        case M::sharedGroup:
        case M::sharedPortfolio: {
            StageALines lines;
            lines.retainedAmount = request.originalAmount();
            lines.retentionTrace = StageARetentionTrace(
                request.originalExpenseId(), snapshot.targetKind(), snapshot.sourceTargetId(),
                QString::fromLatin1(request.method() == M::sharedGroup
                                        ? "stage_a.trace.retained_group_shared"
                                        : "stage_a.trace.retained_portfolio_shared"));
            return lines;
        }
        case M::equalSplit:
            return apportionedLines(
                context, QList<base::BigInteger>(snapshot.properties().size(), base::BigInteger(1)),
                {}, "stage_a.trace.equal_split", apportionmentVersion);
        case M::percentageSplit:
            return stageAPercentageLines(context, apportionmentVersion);
        case M::fixedAmountSplit: {
            QHash<QString, Money> amounts;
            amounts.reserve(request.fixedAmounts().size());
            for (const StageAFixedInput& input : request.fixedAmounts()) {
                amounts.insert(input.propertyId(), input.amount());
            }
            StageALines lines;
            lines.shares.reserve(snapshot.properties().size());
            for (const StageATargetProperty& property : snapshot.properties()) {
                const auto amount = amounts.constFind(property.propertyId());
                if (amount == amounts.constEnd()) {
                    return stageARejected(StageAFailureCode::reconciliationMismatch,
                                          kStageAPreviewOperation);
                }
                lines.shares.append(wholeAmountShare(context, property, *amount, std::nullopt,
                                                     std::nullopt, *amount,
                                                     "stage_a.trace.fixed_amount_split"));
                lines.stableRemainderOrder.append(property.propertyId());
            }
            return lines;
        }
        case M::buildingArea:
            if (!request.buildingBasis()) {
                return stageARejected(StageAFailureCode::reconciliationMismatch,
                                      kStageAPreviewOperation);
            }
            return stageABuildingLines(context, apportionmentVersion);
    }
    return stageARejected(StageAFailureCode::reconciliationMismatch, kStageAPreviewOperation);
}

}  // namespace

StageAResult<StageAAllocationPreview> StageAAllocator::preview(
    const StageAAllocationRequest& request) {
    // Always registered: a missing entry is a fault of the build.
    const CalculationVersion& apportionmentVersion = CalculationVersionRegistry::apportionment();
    const QString inputFingerprint = base::Sha256::hexDigest(request.toCanonicalJson());
    const StageALineContext context{request, inputFingerprint.left(32)};

    StageAResult<StageALines> lines = stageALinesFor(context, apportionmentVersion);
    if (!lines) {
        return std::unexpected(lines.error());
    }
    base::BigInteger accounted;
    for (const StageAShare& share : lines->shares) {
        accounted += share.finalShare().bigMinorUnits();
    }
    if (lines->retainedAmount) {
        accounted += lines->retainedAmount->bigMinorUnits();
    }
    if (lines->privateExcludedAmount) {
        accounted += lines->privateExcludedAmount->bigMinorUnits();
    }
    if (accounted != request.originalAmount().bigMinorUnits()) {
        return stageARejected(StageAFailureCode::reconciliationMismatch, kStageAPreviewOperation);
    }

    const std::int64_t original = request.originalAmount().minorUnits();
    QList<StageAWarningCode> warnings;
    if (original == 0) {
        warnings.append(StageAWarningCode::zeroOriginal);
    }
    if (original < 0) {
        warnings.append(StageAWarningCode::signedCreditOrRefund);
    }
    if (!lines->remainderWinnerIds.isEmpty()) {
        warnings.append(StageAWarningCode::remainderDistributed);
    }

    const StageAAllocationPreview unfingerprinted(
        QStringLiteral("stage-a-preview:") + context.idDigits, inputFingerprint, QString(), request,
        std::move(lines->shares), std::move(lines->retainedAmount),
        std::move(lines->privateExcludedAmount), std::move(lines->stableRemainderOrder),
        std::move(lines->remainderWinnerIds), std::move(warnings), std::move(lines->retentionTrace),
        apportionmentVersion);
    return unfingerprinted.withFingerprint(unfingerprinted.computeFingerprint());
}

}  // namespace corvel::engine
