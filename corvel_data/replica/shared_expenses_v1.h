#pragma once

#include "corvel_data/replica/shared_expense_value_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

// Every expense and every expense-stay link version of one portfolio, sorted by entity key as
// plain text (so all link versions come before all expenses). Immutable once built.
class SharedExpensesV1 {
public:
    // Sorts and checks the snapshot: every value of the portfolio and no entity key twice
    // ("invalid_expense_identity"), every link version of an expense of the family
    // ("expense_link_parent_missing"), the versions of each expense's link numbered 1..n
    // ("expense_link_history_incomplete") and version 1 "linked" ("expense_link_initial_state").
    static std::expected<SharedExpensesV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedExpenseValueV1> values);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedExpenseValueV1>& values() const { return values_; }

    // contentDigest("expense_family") over the list of the values' changes, in family order. The
    // list is hashed change by change, so a family larger than one canonical message still has
    // its digest (the same bytes as the digest of the list).
    QString digest() const;

    // The changes of the values that are new or whose digest differs from `previous`, in family
    // order. Refuses a snapshot that does not move forward: another portfolio
    // ("wrong_expense_portfolio"), a value left out ("expense_history_omitted"), a link version
    // changed ("expense_link_history_changed"), an expense's provenance changed
    // ("expense_provenance_changed"), an authority revision lowered or, outside reconstruction,
    // an archived expense active again ("expense_requires_rebase").
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedExpensesV1& previous, bool reconstruction = false) const;

private:
    SharedExpensesV1(domain::DomainId portfolioId, QList<SharedExpenseValueV1> values);

    domain::DomainId portfolioId_;
    QList<SharedExpenseValueV1> values_;
};

}  // namespace corvel::data
