#include "corvel_engine/scope/resolved_financial_scope.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"

#include <algorithm>

namespace corvel::engine {

FinanceContractResult<ResolvedFinancialScope> ResolvedFinancialScope::create(
    ArchiveRule archiveRule, bool nonAdditive, const QString& portfolioId,
    const QList<QString>& propertyIds, const RequestedFinancialScope& requested,
    const QList<QString>& groupIds, const QList<QString>& overlapPropertyIds) {
    const auto rejected = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidScope,
                                       "resolved_financial_scope_create");
    };
    std::optional<QList<QString>> properties = canonicalStableIds(propertyIds);
    std::optional<QList<QString>> groups = canonicalStableIds(groupIds);
    std::optional<QList<QString>> overlaps = canonicalStableIds(overlapPropertyIds);
    if (!isStableFinanceId(portfolioId) || !properties || !groups || !overlaps) {
        return rejected();
    }
    const bool overlapsAreProperties = std::ranges::all_of(
        *overlaps, [&](const QString& id) { return std::ranges::binary_search(*properties, id); });
    if (!overlapsAreProperties || (!overlaps->isEmpty() && !nonAdditive)) {
        return rejected();
    }
    // Both sides are canonical, so list equality is set equality.
    const QList<QString>& targets = requested.targetIds();
    bool agrees = false;
    switch (requested.kind()) {
        case FinancialScopeKind::portfolio:
            agrees = groups->isEmpty();
            break;
        case FinancialScopeKind::propertyGroup:
            agrees = *groups == targets;
            break;
        case FinancialScopeKind::property:
        case FinancialScopeKind::selectedProperties:
            agrees = groups->isEmpty() && *properties == targets;
            break;
        case FinancialScopeKind::selectedGroups:
            agrees = *groups == targets && nonAdditive;
            break;
    }
    if (!agrees) {
        return rejected();
    }
    return ResolvedFinancialScope(portfolioId, requested, std::move(*properties),
                                  std::move(*groups), std::move(*overlaps), archiveRule,
                                  nonAdditive);
}

base::JsonObject ResolvedFinancialScope::toJson() const {
    return base::JsonObject{{"portfolio_id", portfolioId_},
                            {"requested", requested_.toJson()},
                            {"property_ids", jsonTextList(propertyIds_)},
                            {"group_ids", jsonTextList(groupIds_)},
                            {"overlap_property_ids", jsonTextList(overlapPropertyIds_)},
                            {"archive_rule", base::enumText(archiveRule_)},
                            {"non_additive", nonAdditive_}};
}

}  // namespace corvel::engine
