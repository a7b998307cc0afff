#pragma once

// Builders of operational inputs and requests for the metric engine tests.

#include "corvel_engine/operational/operational_metrics_engine.h"
#include "corvel_engine/tests/support/contribution_builders.h"

namespace corvel::engine::fixtures {

inline OperationalStayRecord stay(const QString& id, const LocalDate& checkIn,
                                  const LocalDate& checkOut, const QString& property = "p1",
                                  OperationalRecordState state = OperationalRecordState::accepted,
                                  bool completedEligible = true, bool archived = false,
                                  QList<QString> sourceIds = {}) {
    return OperationalStayRecord::create(
               OperationalStayRecordFields{
                   .completedEligible = completedEligible,
                   .nightRange = StayNightRange::create(
                                     checkIn, checkOut,
                                     PropertyTimeZoneContext::resolve({"UTC"}, "UTC").value())
                                     .value(),
                   .portfolioId = "pf1",
                   .propertyArchived = archived,
                   .propertyId = property,
                   .sourceIds = std::move(sourceIds),
                   .state = state,
                   .stayId = id})
        .value();
}

inline NightlyAccommodationLine line(
    const QString& id, const LocalDate& night, std::int64_t amount,
    NightlyAccommodationProvenance provenance = NightlyAccommodationProvenance::exact,
    const QString& property = "p1", const QString& portfolio = "pf1",
    OperationalRecordState state = OperationalRecordState::accepted) {
    return NightlyAccommodationLine::create(
               NightlyAccommodationLineFields{.amount = money(amount),
                                              .lineId = id,
                                              .nightDate = night,
                                              .portfolioId = portfolio,
                                              .propertyArchived = false,
                                              .propertyId = property,
                                              .provenance = provenance,
                                              .sourceIds = {},
                                              .state = state,
                                              .stayId = "stay-" + id})
        .value();
}

inline IncompleteAllocationRecord issue(
    const QString& id, const QString& expense, const LocalDate& date,
    std::optional<QString> property = std::nullopt, std::optional<QString> group = std::nullopt,
    OperationalRecordState state = OperationalRecordState::accepted) {
    return IncompleteAllocationRecord::create(
               IncompleteAllocationRecordFields{.effectiveDate = date,
                                                .groupId = std::move(group),
                                                .issueId = id,
                                                .originalExpenseId = expense,
                                                .portfolioId = "pf1",
                                                .propertyArchived = false,
                                                .propertyId = std::move(property),
                                                .state = state})
        .value();
}

struct OperationalShape {
    MetricRequestShape metric;
    CoreInputCoverage financialCoverage = CoreInputCoverage::complete;
    NightlyAccommodationCoverage nightly = NightlyAccommodationCoverage::exact;
    std::optional<QString> cleaningCategoryId = std::nullopt;
};

inline OperationalMetricsRequest operationalRequest(const OperationalShape& shape) {
    return OperationalMetricsRequest::create(currency(), shape.financialCoverage,
                                             metricRequest(shape.metric), shape.nightly,
                                             "snapshot-1", shape.cleaningCategoryId)
        .value();
}

}  // namespace corvel::engine::fixtures
