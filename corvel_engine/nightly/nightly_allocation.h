#pragma once

#include "corvel_engine/nightly/nightly_allocation_request.h"
#include "corvel_engine/rounding/apportionment_result.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The quality code a coverage is reported under ("nightly_exact", ...).
QString nightlyCoverageQualityCode(NightlyAllocationCoverage coverage);

// One stay's accommodation amount as one line per night, traced to the request
// it was computed from and fingerprinted.
class NightlyAllocation {
public:
    // The last step of every calculation: sorts the lines, reports the prior
    // derived lines as superseded when exact lines alone cover every night,
    // de-duplicates and sorts the warnings, and derives the result id (from the
    // request's canonical text) and the fingerprint. The caller has already
    // reconciled the lines with the accommodation total.
    static NightlyAllocation build(NightlyAllocationCoverage coverage,
                                   std::optional<ApportionmentResult> derivedApportionment,
                                   QList<NightlyValueLine> lines, NightlyAllocationRequest request,
                                   QList<QString> warningCodes);

    // "nightly-result:" + 32 hex digits.
    const QString& resultId() const { return resultId_; }
    const NightlyAllocationRequest& request() const { return request_; }
    NightlyAllocationCoverage coverage() const { return coverage_; }
    // One per night, sorted by night date, then line id.
    const QList<NightlyValueLine>& effectiveLines() const { return effectiveLines_; }
    const QList<PriorDerivedNightlyLine>& supersededDerivedLines() const {
        return supersededDerivedLines_;
    }
    const std::optional<ApportionmentResult>& derivedApportionment() const {
        return derivedApportionment_;
    }
    bool reconciledToAccommodationTotal() const { return true; }
    const QList<QString>& warningCodes() const { return warningCodes_; }
    const QString& resultFingerprint() const { return resultFingerprint_; }
    // True when superseded lines exist and an effective line is owner-confirmed.
    bool confirmedExactSupersededDerived() const;

    // {"schema_version", "result_id", "request", "coverage", "quality_code",
    //  "effective_lines", "superseded_derived_lines",
    //  "confirmed_exact_superseded_derived", "derived_apportionment",
    //  "eligible_night_count", "effective_night_count",
    //  "reconciled_to_accommodation_total", "excluded_guest_charges",
    //  "warning_codes", "calculation_version", "result_fingerprint_sha256"}
    base::JsonObject toJson() const;

private:
    NightlyAllocation(QString resultId, NightlyAllocationRequest request,
                      NightlyAllocationCoverage coverage, QList<NightlyValueLine> effectiveLines,
                      QList<PriorDerivedNightlyLine> supersededDerivedLines,
                      std::optional<ApportionmentResult> derivedApportionment,
                      QList<QString> warningCodes, QString resultFingerprint)
        : resultId_(std::move(resultId)),
          request_(std::move(request)),
          coverage_(coverage),
          effectiveLines_(std::move(effectiveLines)),
          supersededDerivedLines_(std::move(supersededDerivedLines)),
          derivedApportionment_(std::move(derivedApportionment)),
          warningCodes_(std::move(warningCodes)),
          resultFingerprint_(std::move(resultFingerprint)) {}

    QString resultId_;
    NightlyAllocationRequest request_;
    NightlyAllocationCoverage coverage_;
    QList<NightlyValueLine> effectiveLines_;
    QList<PriorDerivedNightlyLine> supersededDerivedLines_;
    std::optional<ApportionmentResult> derivedApportionment_;
    QList<QString> warningCodes_;
    QString resultFingerprint_;
};

}  // namespace corvel::engine
