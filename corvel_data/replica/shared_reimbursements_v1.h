#pragma once

#include "corvel_data/replica/shared_reimbursement_value_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

// The reimbursement family of one portfolio: claims with every version, operation receipts and
// year-end check versions, sorted by entity key as plain text (claim versions, claims,
// operations, year-end checks). Histories are complete, numbered 1..n and append-only.
// Immutable once built.
class SharedReimbursementsV1 {
public:
    // Sorts and checks the snapshot; the first broken rule gives its code:
    // "invalid_reimbursement_identity", "duplicate_reimbursement_source",
    // "reimbursement_history_owner_changed", "reimbursement_operation_missing",
    // "reimbursement_history_incomplete", "reimbursement_revision_gap",
    // "reimbursement_history_changed", "duplicate_year_end_operation", "year_end_revision_gap",
    // "year_end_coverage_removed".
    static std::expected<SharedReimbursementsV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedReimbursementValueV1> values);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedReimbursementValueV1>& values() const { return values_; }

    // contentDigest("reimbursement_family") over the list of the values' changes in family
    // order, hashed change by change so that a family beyond one canonical message has one too.
    QString digest() const;

    // The changes of the values that are new or whose digest differs from `previous`, in family
    // order. Refuses another portfolio ("wrong_reimbursement_portfolio"), a value left out
    // ("reimbursement_history_omitted"), a claim whose source changed or whose version went
    // down ("reimbursement_root_requires_rebase"), and any other value that changed
    // ("reimbursement_history_requires_rebase").
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedReimbursementsV1& previous) const;

private:
    SharedReimbursementsV1(domain::DomainId portfolioId, QList<SharedReimbursementValueV1> values);

    domain::DomainId portfolioId_;
    QList<SharedReimbursementValueV1> values_;
};

}  // namespace corvel::data
