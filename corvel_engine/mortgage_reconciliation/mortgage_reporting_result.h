#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_aggregate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_group.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_payment.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::engine {

// What mortgage reporting found for one reporting period.
class MortgageReportingResult {
public:
    // Groups ascending by their key's stable key; the payments dated in the period, all keys.
    MortgageReportingResult(MortgageReportingPeriod period, QList<MortgageReportingGroup> groups,
                            QList<MortgageReportingPayment> payments)
        : period_(std::move(period)), groups_(std::move(groups)), payments_(std::move(payments)) {}

    const MortgageReportingPeriod& period() const { return period_; }
    const QList<MortgageReportingGroup>& groups() const { return groups_; }
    const QList<MortgageReportingPayment>& payments() const { return payments_; }

    // The first group of the key, or nothing.
    const MortgageReportingGroup* group(const MortgageReportingKey& key) const;

    // The groups of one currency, optionally of one category, condensed into one figure with
    // the coverage gaps of each property and category over the whole reporting period. A
    // currency code the currency parser refuses gives the error
    // "mortgage_reporting_invalid_currency"; it never throws.
    std::expected<MortgageReportingAggregate, QString> total(
        const QString& currencyCode,
        std::optional<domain::MortgageCostCategory> category = std::nullopt) const;

private:
    MortgageReportingPeriod period_;
    QList<MortgageReportingGroup> groups_;
    QList<MortgageReportingPayment> payments_;
};

}  // namespace corvel::engine
