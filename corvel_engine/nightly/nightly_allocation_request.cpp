#include "corvel_engine/nightly/nightly_allocation_request.h"

#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QSet>

#include <algorithm>

namespace corvel::engine {

namespace {

constexpr const char* kNightlyAllocationRequestOperation = "nightly_allocation_request_create";

// Both lists are sorted by night date, so repeats are neighbours by night; line
// ids are checked with a set.
template <class Line>
bool hasDuplicateLine(const QList<Line>& sortedLines) {
    QSet<QString> lineIds;
    for (qsizetype i = 0; i < sortedLines.size(); ++i) {
        if (i > 0 && sortedLines[i].nightDate() == sortedLines[i - 1].nightDate()) {
            return true;
        }
        if (lineIds.contains(sortedLines[i].lineId())) {
            return true;
        }
        lineIds.insert(sortedLines[i].lineId());
    }
    return false;
}

template <class Line>
bool belongsToStay(const Line& line, const QString& stayId, const QString& propertyId,
                   const StayNightRange& range) {
    return line.stayId() == stayId && line.propertyId() == propertyId &&
           range.checkInDate() <= line.nightDate() && line.nightDate() < range.checkOutDate();
}

template <class Line>
base::JsonArray requestLinesJson(const QList<Line>& lines) {
    base::JsonArray array;
    array.reserve(lines.size());
    for (const Line& line : lines) {
        array.append(line.toJson());
    }
    return array;
}

}  // namespace

NightlyAllocationResult<NightlyAllocationRequest> NightlyAllocationRequest::create(
    const Money& accommodationTotal, const CalculationVersion& calculationVersion,
    const CurrencyCode& currency, const QString& portfolioId, bool propertyArchived,
    const QString& propertyId, const QString& requestId, const QString& stayId,
    const StayNightRange& stayRange, const QList<NightlyValueLine>& authoritativeLines,
    const QList<PriorDerivedNightlyLine>& priorDerivedLines) {
    using Code = NightlyAllocationFailureCode;
    if (!isStableFinanceId(requestId) || !isStableFinanceId(stayId) ||
        !isStableFinanceId(portfolioId) || !isStableFinanceId(propertyId)) {
        return nightlyAllocationRejected(Code::malformedStableId,
                                         kNightlyAllocationRequestOperation);
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"nightly-allocation");
    if (!registered.isSuccess() || *registered != calculationVersion) {
        return nightlyAllocationRejected(Code::calculationVersionMismatch,
                                         kNightlyAllocationRequestOperation);
    }
    if (accommodationTotal.currencyCode() != currency) {
        return nightlyAllocationRejected(Code::currencyMismatch, kNightlyAllocationRequestOperation,
                                         {stayId});
    }

    QList<NightlyValueLine> exact = authoritativeLines;
    std::sort(exact.begin(), exact.end(), NightlyValueLine::lessThan);
    QList<PriorDerivedNightlyLine> prior = priorDerivedLines;
    std::sort(prior.begin(), prior.end(), PriorDerivedNightlyLine::lessThan);

    if (hasDuplicateLine(exact) || hasDuplicateLine(prior)) {
        return nightlyAllocationRejected(Code::duplicateLine, kNightlyAllocationRequestOperation,
                                         {stayId});
    }
    const auto outside = [&](const auto& line) {
        return !belongsToStay(line, stayId, propertyId, stayRange);
    };
    if (std::any_of(exact.cbegin(), exact.cend(), outside) ||
        std::any_of(prior.cbegin(), prior.cend(), outside)) {
        return nightlyAllocationRejected(Code::dateOutsideStay, kNightlyAllocationRequestOperation,
                                         {stayId});
    }
    const auto foreignCurrency = [&](const auto& line) {
        return line.amount().currencyCode() != currency;
    };
    if (std::any_of(exact.cbegin(), exact.cend(), foreignCurrency) ||
        std::any_of(prior.cbegin(), prior.cend(), foreignCurrency)) {
        return nightlyAllocationRejected(Code::currencyMismatch, kNightlyAllocationRequestOperation,
                                         {stayId});
    }
    return NightlyAllocationRequest(requestId, stayId, portfolioId, propertyId, stayRange, currency,
                                    accommodationTotal, std::move(exact), std::move(prior),
                                    propertyArchived, calculationVersion);
}

base::JsonObject NightlyAllocationRequest::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("nightly-allocation-request-v1")},
        {QStringLiteral("request_id"), requestId_},
        {QStringLiteral("stay_id"), stayId_},
        {QStringLiteral("portfolio_id"), portfolioId_},
        {QStringLiteral("property_id"), propertyId_},
        {QStringLiteral("stay_range"), stayRange_.toJson()},
        {QStringLiteral("currency_code"), currency_.text()},
        {QStringLiteral("accommodation_total"), accommodationTotal_.toJson()},
        {QStringLiteral("authoritative_lines"), requestLinesJson(authoritativeLines_)},
        {QStringLiteral("prior_derived_lines"), requestLinesJson(priorDerivedLines_)},
        {QStringLiteral("excluded_guest_charges"), base::JsonArray()},
        {QStringLiteral("property_archived"), propertyArchived_},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

QByteArray NightlyAllocationRequest::toCanonicalJson() const {
    return base::writeCompactJson(base::JsonValue(toJson()));
}

}  // namespace corvel::engine
