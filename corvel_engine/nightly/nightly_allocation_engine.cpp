#include "corvel_engine/nightly/nightly_allocation_engine.h"

#include "corvel_engine/rounding/largest_remainder_apportionment.h"
#include "corvel_engine/version/calculation_version_registry.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QSet>

namespace corvel::engine {

namespace {

constexpr const char* kNightlyAllocationEngineOperation = "nightly_allocation_calculate";

NightlyAllocationCoverage exactCoverage(const QList<NightlyValueLine>& exactLines) {
    bool source = false;
    bool confirmed = false;
    for (const NightlyValueLine& line : exactLines) {
        source = source || line.provenance() == NightlyValueProvenance::sourceProvidedExact;
        confirmed = confirmed || line.provenance() == NightlyValueProvenance::userConfirmedExact;
    }
    if (source && confirmed) {
        return NightlyAllocationCoverage::mixed;
    }
    return confirmed ? NightlyAllocationCoverage::userConfirmedExact
                     : NightlyAllocationCoverage::exact;
}

base::BigInteger sumOf(const QList<NightlyValueLine>& lines) {
    base::BigInteger sum = 0;
    for (const NightlyValueLine& line : lines) {
        sum += line.amount().bigMinorUnits();
    }
    return sum;
}

}  // namespace

NightlyAllocationResult<NightlyAllocation> NightlyAllocationEngine::calculate(
    const NightlyAllocationRequest& request) {
    using Code = NightlyAllocationFailureCode;
    const QString& stayId = request.stayId();
    const QList<NightlyValueLine>& exactLines = request.authoritativeLines();
    const base::BigInteger total = request.accommodationTotal().bigMinorUnits();
    const base::BigInteger exactSum = sumOf(exactLines);
    const std::int64_t nightCount = request.stayRange().nightCount();

    // The request holds at most one exact line per night of the stay.
    if (exactLines.size() == nightCount) {
        if (exactSum != total) {
            return nightlyAllocationRejected(Code::reconciliationMismatch,
                                             kNightlyAllocationEngineOperation, {stayId});
        }
        return NightlyAllocation::build(exactCoverage(exactLines), std::nullopt, exactLines,
                                        request, {});
    }

    QSet<LocalDate> exactNights;
    QList<QString> exactLineIds;
    for (const NightlyValueLine& line : exactLines) {
        exactNights.insert(line.nightDate());
        exactLineIds.append(line.lineId());
    }
    std::sort(exactLineIds.begin(), exactLineIds.end());

    const ScalarResult<Money> remainder = Money::fromBigIntMinorUnits(
        request.currency(), total - exactSum, QStringLiteral("nightly_allocation_remainder"));
    if (!remainder) {
        return nightlyAllocationRejected(Code::overflow, kNightlyAllocationEngineOperation,
                                         {stayId});
    }
    const VersionResult<CalculationVersion> apportionmentVersion =
        CalculationVersionRegistry::lookupById(u"apportionment");
    if (!apportionmentVersion.isSuccess()) {
        return nightlyAllocationRejected(Code::calculationVersionMismatch,
                                         kNightlyAllocationEngineOperation);
    }

    QList<LocalDate> remainingNights;
    QList<ApportionmentTarget> targets;
    for (const LocalDate& night : request.stayRange().nights()) {
        if (exactNights.contains(night)) {
            continue;
        }
        targets.append(ApportionmentTarget(stayId + QLatin1Char(':') + night.toIso8601String(),
                                           remainingNights.size(), 1));
        remainingNights.append(night);
    }
    FinanceKernelResult<ApportionmentResult> apportioned =
        LargestRemainderApportionment::apportion(*apportionmentVersion, *remainder, targets);
    if (!apportioned) {
        return nightlyAllocationRejected(Code::overflow, kNightlyAllocationEngineOperation,
                                         {stayId});
    }

    QList<NightlyValueLine> lines = exactLines;
    lines.reserve(nightCount);
    for (const ApportionmentShare& share : apportioned->shares()) {
        const LocalDate& night = remainingNights[static_cast<qsizetype>(share.position())];
        const QString lineId =
            QStringLiteral("nightly-line:") +
            fingerprintDigest(QString(stayId + QLatin1Char(':') + night.toIso8601String()))
                .left(32);
        lines.append(NightlyValueLine(lineId, stayId, request.propertyId(), night, share.share(),
                                      NightlyValueProvenance::deterministicallyDerived,
                                      exactLineIds, share.position()));
    }
    if (lines.size() != nightCount || sumOf(lines) != total) {
        return nightlyAllocationRejected(Code::reconciliationMismatch,
                                         kNightlyAllocationEngineOperation, {stayId});
    }
    const bool mixed = !exactLines.isEmpty();
    return NightlyAllocation::build(
        mixed ? NightlyAllocationCoverage::mixed : NightlyAllocationCoverage::derived,
        std::move(*apportioned), std::move(lines), request,
        {mixed ? QStringLiteral("nightly_values_mixed")
               : QStringLiteral("nightly_values_derived")});
}

}  // namespace corvel::engine
