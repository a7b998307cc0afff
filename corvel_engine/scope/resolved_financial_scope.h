#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/scope/archive_rule.h"
#include "corvel_engine/scope/requested_financial_scope.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// A requested scope after the caller looked up the listings it covers.
class ResolvedFinancialScope {
public:
    // All id lists are made canonical. Overlap ids must be property ids and
    // imply nonAdditive; group and property lists must agree with the requested
    // kind, and selected groups are always non-additive.
    // Refusal: {invalidScope, "resolved_financial_scope_create"}.
    static FinanceContractResult<ResolvedFinancialScope> create(
        ArchiveRule archiveRule, bool nonAdditive, const QString& portfolioId,
        const QList<QString>& propertyIds, const RequestedFinancialScope& requested,
        const QList<QString>& groupIds = {}, const QList<QString>& overlapPropertyIds = {});

    const QString& portfolioId() const { return portfolioId_; }
    const RequestedFinancialScope& requested() const { return requested_; }
    const QList<QString>& propertyIds() const { return propertyIds_; }
    const QList<QString>& groupIds() const { return groupIds_; }
    const QList<QString>& overlapPropertyIds() const { return overlapPropertyIds_; }
    ArchiveRule archiveRule() const { return archiveRule_; }
    // True when per-target figures must not be added up.
    bool nonAdditive() const { return nonAdditive_; }

    // {"portfolio_id", "requested", "property_ids", "group_ids",
    //  "overlap_property_ids", "archive_rule", "non_additive"}
    base::JsonObject toJson() const;

    friend bool operator==(const ResolvedFinancialScope&, const ResolvedFinancialScope&) = default;

private:
    ResolvedFinancialScope(QString portfolioId, RequestedFinancialScope requested,
                           QList<QString> propertyIds, QList<QString> groupIds,
                           QList<QString> overlapPropertyIds, ArchiveRule archiveRule,
                           bool nonAdditive)
        : portfolioId_(std::move(portfolioId)),
          requested_(std::move(requested)),
          propertyIds_(std::move(propertyIds)),
          groupIds_(std::move(groupIds)),
          overlapPropertyIds_(std::move(overlapPropertyIds)),
          archiveRule_(archiveRule),
          nonAdditive_(nonAdditive) {}

    QString portfolioId_;
    RequestedFinancialScope requested_;
    QList<QString> propertyIds_;
    QList<QString> groupIds_;
    QList<QString> overlapPropertyIds_;
    ArchiveRule archiveRule_;
    bool nonAdditive_;
};

}  // namespace corvel::engine
