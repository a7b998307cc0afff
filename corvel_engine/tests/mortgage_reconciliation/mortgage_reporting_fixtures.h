#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace corvel::engine::mortgage_fixtures {

// Distinct ids in ascending order of n.
inline domain::DomainId mortgageId(int n) {
    return domain::DomainId::parse(
               QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 10, QChar(u'0')))
        .value();
}

// An obligation of listing `property` in USD, unreviewed and without coverage.
inline domain::MortgageObligationRecord mortgageObligation(const domain::DomainId& id,
                                                           domain::MortgageObligationKind kind,
                                                           const domain::DomainId& property) {
    return domain::MortgageObligationRecord{
        .id = id,
        .portfolioId = mortgageId(99),
        .propertyId = property,
        .buildingGroupId = std::nullopt,
        .currencyCode = QStringLiteral("USD"),
        .kind = kind,
        .displayName = QStringLiteral("obligation"),
        .version = 1,
        .createdAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .updatedAt = domain::Instant::fromMicrosecondsSinceEpoch(0),
        .archivedAt = std::nullopt,
        .coverageStart = std::nullopt,
        .coverageEnd = std::nullopt,
        .coverageReviewed = false,
    };
}

inline domain::LocalDate mortgageDay(const char* text) {
    return domain::LocalDate::parse(QString::fromLatin1(text)).value();
}

inline MortgageReportingPeriod mortgagePeriod(const char* start, const char* end) {
    return MortgageReportingPeriod(mortgageDay(start), mortgageDay(end));
}

inline QList<MortgageReportingPeriod> mortgagePeriods(
    const std::vector<std::pair<const char*, const char*>>& ranges) {
    QList<MortgageReportingPeriod> periods;
    for (const auto& [start, end] : ranges) {
        periods.append(mortgagePeriod(start, end));
    }
    return periods;
}

inline MortgageReportingKey mortgageKey(
    domain::MortgageCostCategory category = domain::MortgageCostCategory::interest,
    const char* currency = "USD", int property = 1, int obligation = 2) {
    return MortgageReportingKey(mortgageId(property), category, QString::fromLatin1(currency),
                                mortgageId(obligation));
}

}  // namespace corvel::engine::mortgage_fixtures
