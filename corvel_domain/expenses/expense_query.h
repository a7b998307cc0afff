#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/expenses/expense_enums.h"

#include <QSet>

namespace corvel::domain {

// Which expenses to list: those dated in the period (end exclusive), narrowed by each
// non-empty filter; archived expenses only when asked.
class ExpenseQuery {
public:
    ExpenseQuery(DomainId portfolioId, EffectiveDatePeriod period, QSet<DomainId> categoryIds = {},
                 QSet<ExpenseTargetKind> targetKinds = {}, QSet<DomainId> targetIds = {},
                 QSet<ExpenseReviewState> reviewStates = {},
                 QSet<ExpenseSourceKind> sourceKinds = {}, bool includeArchived = false)
        : portfolioId_(std::move(portfolioId)),
          period_(std::move(period)),
          categoryIds_(std::move(categoryIds)),
          targetKinds_(std::move(targetKinds)),
          targetIds_(std::move(targetIds)),
          reviewStates_(std::move(reviewStates)),
          sourceKinds_(std::move(sourceKinds)),
          includeArchived_(includeArchived) {}

    const DomainId& portfolioId() const { return portfolioId_; }
    const EffectiveDatePeriod& period() const { return period_; }
    const QSet<DomainId>& categoryIds() const { return categoryIds_; }
    const QSet<ExpenseTargetKind>& targetKinds() const { return targetKinds_; }
    const QSet<DomainId>& targetIds() const { return targetIds_; }
    const QSet<ExpenseReviewState>& reviewStates() const { return reviewStates_; }
    const QSet<ExpenseSourceKind>& sourceKinds() const { return sourceKinds_; }
    bool includeArchived() const { return includeArchived_; }

private:
    DomainId portfolioId_;
    EffectiveDatePeriod period_;
    QSet<DomainId> categoryIds_;
    QSet<ExpenseTargetKind> targetKinds_;
    QSet<DomainId> targetIds_;
    QSet<ExpenseReviewState> reviewStates_;
    QSet<ExpenseSourceKind> sourceKinds_;
    bool includeArchived_;
};

}  // namespace corvel::domain
