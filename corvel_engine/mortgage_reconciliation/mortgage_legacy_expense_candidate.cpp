#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_expense_candidate.h"

namespace corvel::engine {

MortgageLegacyExpenseCandidate::MortgageLegacyExpenseCandidate(domain::ExpenseRecord expense,
                                                               std::optional<QString> builtInKey,
                                                               QSet<domain::DomainId> propertyIds)
    : expense_(std::make_shared<const domain::ExpenseRecord>(std::move(expense))),
      builtInKey_(std::move(builtInKey)),
      propertyIds_(std::move(propertyIds)) {}

bool MortgageLegacyExpenseCandidate::matchesCategory(domain::MortgageCostCategory category) const {
    const auto keyIs = [this](QStringView text) { return builtInKey_ && *builtInKey_ == text; };
    switch (category) {
        case domain::MortgageCostCategory::interest:
            return keyIs(u"mortgage_interest") ||
                   expense_->treatmentKind == domain::ExpenseTreatmentKind::financingInterest;
        case domain::MortgageCostCategory::propertyTax:
            return keyIs(u"property_tax");
        case domain::MortgageCostCategory::propertyInsurance:
        case domain::MortgageCostCategory::mortgageInsurance:
            return keyIs(u"insurance");
    }
    return false;
}

bool MortgageLegacyExpenseCandidate::overlapsPeriod(const MortgageReportingPeriod& period) const {
    if (!expense_->servicePeriod) {
        return period.contains(expense_->expenseDate);
    }
    // The service period's end is exclusive, the reporting period's inclusive.
    const domain::EffectiveDatePeriod& service = *expense_->servicePeriod;
    if (service.start().isAfter(period.end())) {
        return false;
    }
    return !service.endExclusive() || service.endExclusive()->isAfter(period.start());
}

bool MortgageLegacyExpenseCandidate::matchesKey(const MortgageReportingKey& key) const {
    if (expense_->archivedAt || expense_->reviewState == domain::ExpenseReviewState::rejected) {
        return false;
    }
    return expense_->originalCurrencyCode == key.currencyCode() &&
           propertyIds_.contains(key.propertyId()) && matchesCategory(key.category());
}

MortgageLegacyExpenseCandidate mortgageLegacyCandidate(
    const QList<domain::DomainId>& allocatedPropertyIds, const std::optional<QString>& builtInKey,
    const domain::ExpenseRecord& expense, const QSet<domain::DomainId>& scopePropertyIds) {
    QSet<domain::DomainId> propertyIds;
    switch (expense.target.kind()) {
        case domain::ExpenseTargetKind::property:
            if (expense.target.id()) {
                propertyIds.insert(*expense.target.id());
            }
            break;
        case domain::ExpenseTargetKind::selectedProperties:
            propertyIds =
                QSet<domain::DomainId>(expense.target.ids().begin(), expense.target.ids().end());
            break;
        case domain::ExpenseTargetKind::propertyGroup:
        case domain::ExpenseTargetKind::portfolio:
            propertyIds = allocatedPropertyIds.isEmpty()
                              ? scopePropertyIds
                              : QSet<domain::DomainId>(allocatedPropertyIds.begin(),
                                                       allocatedPropertyIds.end());
            break;
    }
    return MortgageLegacyExpenseCandidate(expense, builtInKey, std::move(propertyIds));
}

}  // namespace corvel::engine
