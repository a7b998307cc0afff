#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/expenses/expense_record.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::engine {

// An ordinary expense that may stand for a mortgage cost (interest, property tax or
// insurance) and so count it twice next to a mortgage record, with the listings it counts for.
class MortgageLegacyExpenseCandidate {
public:
    MortgageLegacyExpenseCandidate(domain::ExpenseRecord expense, std::optional<QString> builtInKey,
                                   QSet<domain::DomainId> propertyIds);

    const domain::ExpenseRecord& expense() const { return *expense_; }
    // The built-in key of the expense's category; absent for a user-made category.
    const std::optional<QString>& builtInKey() const { return builtInKey_; }
    const QSet<domain::DomainId>& propertyIds() const { return propertyIds_; }

    // "mortgage_interest" (or a financing-interest treatment) for interest, "property_tax" for
    // property tax, "insurance" for both insurance categories; exact text.
    bool matchesCategory(domain::MortgageCostCategory category) const;
    // The expense date lies in the period, or the half-open service period shares a day with it.
    bool overlapsPeriod(const MortgageReportingPeriod& period) const;
    // A live (not archived, not rejected) expense of the key's currency, listing and category;
    // obligation and dates play no part.
    bool matchesKey(const MortgageReportingKey& key) const;

private:
    std::shared_ptr<const domain::ExpenseRecord> expense_;
    std::optional<QString> builtInKey_;
    QSet<domain::DomainId> propertyIds_;
};

// The candidate of an expense: a listing target counts for its listing, a selected-listings
// target for those listings, a group or portfolio target for the listings of its committed
// allocation, or for the caller's scope when it has none.
MortgageLegacyExpenseCandidate mortgageLegacyCandidate(
    const QList<domain::DomainId>& allocatedPropertyIds, const std::optional<QString>& builtInKey,
    const domain::ExpenseRecord& expense, const QSet<domain::DomainId>& scopePropertyIds);

}  // namespace corvel::engine
