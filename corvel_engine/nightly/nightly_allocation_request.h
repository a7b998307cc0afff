#pragma once

#include "corvel_engine/nightly/nightly_value_line.h"
#include "corvel_engine/nightly/prior_derived_nightly_line.h"
#include "corvel_engine/time/stay_night_range.h"
#include "corvel_engine/version/calculation_version.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// The accommodation amount of one stay with the nights whose amounts are known.
// Guest charges that are not accommodation would stay out of the nightly lines;
// no caller supplies any, so the request carries none and writes an empty list.
class NightlyAllocationRequest {
public:
    // Operation "nightly_allocation_request_create", first failure wins:
    // malformed ids (`malformedStableId`), a version other than the registered
    // "nightly-allocation" (`calculationVersionMismatch`), a total in another
    // currency (`currencyMismatch` [stay id]), a repeated line id or night
    // within either list (`duplicateLine` [stay id]), a line of another stay or
    // property or outside the stay's nights (`dateOutsideStay` [stay id]), a
    // line amount in another currency (`currencyMismatch` [stay id]). Both line
    // lists are kept sorted by night date, then line id.
    static NightlyAllocationResult<NightlyAllocationRequest> create(
        const Money& accommodationTotal, const CalculationVersion& calculationVersion,
        const CurrencyCode& currency, const QString& portfolioId, bool propertyArchived,
        const QString& propertyId, const QString& requestId, const QString& stayId,
        const StayNightRange& stayRange, const QList<NightlyValueLine>& authoritativeLines = {},
        const QList<PriorDerivedNightlyLine>& priorDerivedLines = {});

    const QString& requestId() const { return requestId_; }
    const QString& stayId() const { return stayId_; }
    const QString& portfolioId() const { return portfolioId_; }
    const QString& propertyId() const { return propertyId_; }
    const StayNightRange& stayRange() const { return stayRange_; }
    const CurrencyCode& currency() const { return currency_; }
    const Money& accommodationTotal() const { return accommodationTotal_; }
    const QList<NightlyValueLine>& authoritativeLines() const { return authoritativeLines_; }
    const QList<PriorDerivedNightlyLine>& priorDerivedLines() const { return priorDerivedLines_; }
    bool propertyArchived() const { return propertyArchived_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"schema_version", "request_id", "stay_id", "portfolio_id", "property_id",
    //  "stay_range", "currency_code", "accommodation_total", "authoritative_lines",
    //  "prior_derived_lines", "excluded_guest_charges", "property_archived",
    //  "calculation_version"}
    base::JsonObject toJson() const;
    // The compact text of toJson(); the allocation's result id is derived from it.
    QByteArray toCanonicalJson() const;

    friend bool operator==(const NightlyAllocationRequest&,
                           const NightlyAllocationRequest&) = default;

private:
    NightlyAllocationRequest(QString requestId, QString stayId, QString portfolioId,
                             QString propertyId, StayNightRange stayRange, CurrencyCode currency,
                             Money accommodationTotal, QList<NightlyValueLine> authoritativeLines,
                             QList<PriorDerivedNightlyLine> priorDerivedLines,
                             bool propertyArchived, CalculationVersion calculationVersion)
        : requestId_(std::move(requestId)),
          stayId_(std::move(stayId)),
          portfolioId_(std::move(portfolioId)),
          propertyId_(std::move(propertyId)),
          stayRange_(std::move(stayRange)),
          currency_(std::move(currency)),
          accommodationTotal_(std::move(accommodationTotal)),
          authoritativeLines_(std::move(authoritativeLines)),
          priorDerivedLines_(std::move(priorDerivedLines)),
          propertyArchived_(propertyArchived),
          calculationVersion_(std::move(calculationVersion)) {}

    QString requestId_;
    QString stayId_;
    QString portfolioId_;
    QString propertyId_;
    StayNightRange stayRange_;
    CurrencyCode currency_;
    Money accommodationTotal_;
    QList<NightlyValueLine> authoritativeLines_;
    QList<PriorDerivedNightlyLine> priorDerivedLines_;
    bool propertyArchived_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
