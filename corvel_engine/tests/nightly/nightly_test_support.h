#pragma once

#include "corvel_engine/nightly/nightly_allocation_engine.h"
#include "corvel_engine/tests/support/finance_fixtures.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QString>

#include <cstdint>

namespace corvel::engine::testing {

inline LocalDate day(const char* iso) {
    return LocalDate::parse(QString::fromLatin1(iso)).value();
}

using fixtures::currency;
using fixtures::money;

inline CalculationVersion registered(const char* calculationId) {
    return CalculationVersionRegistry::lookupById(QString::fromLatin1(calculationId)).value();
}

inline StayNightRange stayRange(const char* checkIn, const char* checkOut) {
    const PropertyTimeZoneContext zone =
        PropertyTimeZoneContext::resolve({QStringLiteral("UTC")}, QStringLiteral("UTC")).value();
    return StayNightRange::create(day(checkIn), day(checkOut), zone).value();
}

inline NightlyValueLine exactLine(
    const char* lineId, const char* night, std::int64_t amount, const char* stayId = "stay-1",
    const char* propertyId = "p1",
    NightlyValueProvenance provenance = NightlyValueProvenance::sourceProvidedExact) {
    return NightlyValueLine::authoritative(money(amount), QString::fromLatin1(lineId), day(night),
                                           QString::fromLatin1(propertyId), provenance, {},
                                           QString::fromLatin1(stayId))
        .value();
}

struct StayRecipe {
    const char* stayId = "stay-1";
    const char* propertyId = "p1";
    const char* checkIn = "2024-05-01";
    const char* checkOut = "2024-05-04";
    std::int64_t total = 1000;
    QList<NightlyValueLine> exact = {};
    bool archived = false;
    const char* portfolioId = "portfolio-1";
    const char* requestId = nullptr;  // "request-" + stay id when absent
    const char* currencyCode = "USD";
};

inline NightlyAllocationResult<NightlyAllocationRequest> requestFor(const StayRecipe& recipe) {
    const QString stayId = QString::fromLatin1(recipe.stayId);
    const QString requestId =
        recipe.requestId ? QString::fromLatin1(recipe.requestId) : QStringLiteral("request-") + stayId;
    return NightlyAllocationRequest::create(
        money(recipe.total, recipe.currencyCode), registered("nightly-allocation"),
        currency(recipe.currencyCode), QString::fromLatin1(recipe.portfolioId), recipe.archived,
        QString::fromLatin1(recipe.propertyId), requestId, stayId,
        stayRange(recipe.checkIn, recipe.checkOut), recipe.exact);
}

inline NightlyAllocation allocationFor(const StayRecipe& recipe) {
    return NightlyAllocationEngine::calculate(requestFor(recipe).value()).value();
}

}  // namespace corvel::engine::testing
