#include "corvel_engine/nightly/nightly_allocation.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <algorithm>

namespace corvel::engine {

namespace {

template <class Line>
base::JsonArray linesJson(const QList<Line>& lines) {
    base::JsonArray array;
    array.reserve(lines.size());
    for (const Line& line : lines) {
        array.append(line.toJson());
    }
    return array;
}

base::JsonValue apportionmentJson(const std::optional<ApportionmentResult>& apportionment) {
    return apportionment ? base::JsonValue(apportionment->toJson()) : base::JsonValue();
}

}  // namespace

QString nightlyCoverageQualityCode(NightlyAllocationCoverage coverage) {
    return QStringLiteral("nightly_") + base::enumText(coverage);
}

NightlyAllocation NightlyAllocation::build(NightlyAllocationCoverage coverage,
                                           std::optional<ApportionmentResult> derivedApportionment,
                                           QList<NightlyValueLine> lines,
                                           NightlyAllocationRequest request,
                                           QList<QString> warningCodes) {
    std::sort(lines.begin(), lines.end(), NightlyValueLine::lessThan);
    QList<PriorDerivedNightlyLine> superseded;
    if (!derivedApportionment && coverage != NightlyAllocationCoverage::incomplete &&
        lines.size() == request.stayRange().nightCount()) {
        superseded = request.priorDerivedLines();
    }
    std::sort(warningCodes.begin(), warningCodes.end());
    warningCodes.erase(std::unique(warningCodes.begin(), warningCodes.end()), warningCodes.end());

    const QString resultId =
        QStringLiteral("nightly-result:") +
        fingerprintDigest(QString::fromUtf8(request.toCanonicalJson())).left(32);
    const base::JsonObject fingerprintInput{
        {QStringLiteral("request"), request.toJson()},
        {QStringLiteral("coverage"), base::enumText(coverage)},
        {QStringLiteral("effective_lines"), linesJson(lines)},
        {QStringLiteral("superseded_derived_lines"), linesJson(superseded)},
        {QStringLiteral("derived_apportionment"), apportionmentJson(derivedApportionment)},
        {QStringLiteral("reconciled"), true},
        {QStringLiteral("warnings"), jsonTextList(warningCodes)},
    };
    QString fingerprint = compactJsonDigest(base::JsonValue(fingerprintInput));
    return NightlyAllocation(resultId, std::move(request), coverage, std::move(lines),
                             std::move(superseded), std::move(derivedApportionment),
                             std::move(warningCodes), std::move(fingerprint));
}

bool NightlyAllocation::confirmedExactSupersededDerived() const {
    return !supersededDerivedLines_.isEmpty() &&
           std::any_of(effectiveLines_.cbegin(), effectiveLines_.cend(), [](const auto& line) {
               return line.provenance() == NightlyValueProvenance::userConfirmedExact;
           });
}

base::JsonObject NightlyAllocation::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("nightly-allocation-result-v1")},
        {QStringLiteral("result_id"), resultId_},
        {QStringLiteral("request"), request_.toJson()},
        {QStringLiteral("coverage"), base::enumText(coverage_)},
        {QStringLiteral("quality_code"), nightlyCoverageQualityCode(coverage_)},
        {QStringLiteral("effective_lines"), linesJson(effectiveLines_)},
        {QStringLiteral("superseded_derived_lines"), linesJson(supersededDerivedLines_)},
        {QStringLiteral("confirmed_exact_superseded_derived"), confirmedExactSupersededDerived()},
        {QStringLiteral("derived_apportionment"), apportionmentJson(derivedApportionment_)},
        {QStringLiteral("eligible_night_count"), request_.stayRange().nightCount()},
        {QStringLiteral("effective_night_count"),
         static_cast<std::int64_t>(effectiveLines_.size())},
        {QStringLiteral("reconciled_to_accommodation_total"), true},
        {QStringLiteral("excluded_guest_charges"), base::JsonArray()},
        {QStringLiteral("warning_codes"), jsonTextList(warningCodes_)},
        {QStringLiteral("calculation_version"), request_.calculationVersion().toJson()},
        {QStringLiteral("result_fingerprint_sha256"), resultFingerprint_},
    };
}

}  // namespace corvel::engine
