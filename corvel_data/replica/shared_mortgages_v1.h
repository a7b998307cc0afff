#pragma once

#include "corvel_data/replica/mortgage_preference_removal_v1.h"
#include "corvel_data/replica/shared_mortgage_value_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QSet>
#include <QString>

#include <expected>

namespace corvel::data {

// The mortgage family of one portfolio: its values sorted by entity key, checked to form one
// consistent history. Immutable; it exists only when every check passed.
class SharedMortgagesV1 {
public:
    // The family of the values, in any order. Fails with the first broken rule:
    // "invalid_mortgage_identity", "mortgage_revision_parent_mismatch",
    // "mortgage_revision_history_incomplete", "mortgage_annual_origin_changed",
    // "mortgage_current_revision_mismatch", "mortgage_obligation_receipt_missing_parent",
    // "mortgage_obligation_identity_changed", "mortgage_obligation_receipt_mismatch",
    // "mortgage_obligation_revision_collision", "mortgage_receipt_revision_missing",
    // "mortgage_receipt_confirmation_missing", "mortgage_preference_source_mismatch",
    // "mortgage_confirmation_source_mismatch", "mortgage_supersession_parent_mismatch" or
    // "mortgage_supersession_cycle".
    static std::expected<SharedMortgagesV1, sync::SyncFailure> make(
        domain::DomainId portfolioId, QList<SharedMortgageValueV1> values);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedMortgageValueV1>& values() const { return values_; }

    // The changes that lead from `previous` to this family: a "set" change for every value that
    // is new or whose digest differs, in family order, then the delete changes of `removals` in
    // their order. Fails with "wrong_mortgage_portfolio", "stale_mortgage_preference_removal"
    // (a removal named twice, of another portfolio, of a preference still held, or not equal to
    // the previous value), or what verifyValueTransitions fails with.
    std::expected<QList<sync::CanonicalMap>, sync::SyncFailure> changesSince(
        const SharedMortgagesV1& previous,
        const QList<MortgagePreferenceRemovalV1>& removals = {}) const;
    // Every previous value is still present, unless it is a preference whose entity key is in
    // `removed`; a changed value moves only forward: "mortgage_history_omitted",
    // "mortgage_obligation_identity_changed", "mortgage_obligation_requires_rebase",
    // "mortgage_revision_requires_rebase", "mortgage_preference_identity_changed" or
    // "mortgage_history_immutable".
    static std::expected<void, sync::SyncFailure> verifyValueTransitions(
        const QList<SharedMortgageValueV1>& previous, const QList<SharedMortgageValueV1>& current,
        const QSet<QString>& removed = {});
    // The removals of the preferences that `previous` holds and this family does not, in the
    // previous family's order.
    QList<MortgagePreferenceRemovalV1> preferenceRemovalsSince(
        const SharedMortgagesV1& previous) const;
    // contentDigest("mortgage_family", the changes of all values in family order).
    QString digest() const;

private:
    SharedMortgagesV1(domain::DomainId portfolioId, QList<SharedMortgageValueV1> values)
        : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {}

    domain::DomainId portfolioId_;
    QList<SharedMortgageValueV1> values_;
};

}  // namespace corvel::data
