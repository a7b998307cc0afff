#pragma once

#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/replica/shared_scope_value_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QHash>
#include <QList>
#include <QString>

#include <expected>

namespace corvel::data {

class PortfolioPersistenceGateway;

// Every scope value of one portfolio (listings, groups, memberships and their extension rows),
// sorted by entity key in UTF-16 code-unit order and checked as a whole: one portfolio, unique
// entity keys, every extension row and membership with its parents, unique source listing keys,
// and per group and listing a membership history without overlaps whose only open membership
// is the latest. Immutable; holds no database handle.
class SharedScopeSnapshotV1 {
public:
    // Fails "wrong_scope_portfolio", "duplicate_scope_identity",
    // "missing_membership_order_parent", "missing_group_metadata_parent",
    // "missing_property_metadata_parent", "missing_membership_parent",
    // "duplicate_source_listing" or "overlapping_membership_history"; values in any order.
    static std::expected<SharedScopeSnapshotV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedScopeValueV1> values);

    // Reads the portfolio's scope rows from the gateway's database, inside whatever transaction
    // is open on it. Throws sync::ProtocolFormatError for a root row whose id or instant text is
    // not canonical ("Invalid canonical UUIDv7 domain ID." for an id, an empty code for an
    // instant), sync::SyncFailure with a value's code or a code of create, and the database's
    // error; reads only.
    static SharedScopeSnapshotV1 capture(PortfolioPersistenceGateway& gateway,
                                         const domain::DomainId& portfolioId);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedScopeValueV1>& values() const { return values_; }
    // The value of an entity key; nullptr when the snapshot holds none.
    const SharedScopeValueV1* find(const QString& entityKey) const;
    // contentDigest("scope_snapshot", {"portfolio_id", "values": [{"entity", "value"}, ...]}).
    // Throws sync::ProtocolFormatError when the whole exceeds what canonical JSON carries.
    QString digest() const;

    // What this (newer) snapshot removes of `previous`, in `previous`'s order: only group roots
    // that no membership of `previous` names, with their group metadata. Fails
    // "wrong_scope_portfolio" or "scope_removal_requires_tombstone".
    std::expected<QList<GroupScopeRemovalV1>, sync::SyncFailure> groupRemovalsSince(
        const SharedScopeSnapshotV1& previous) const;
    // The tombstone pairs of the removals, then each value's unit changes against its previous
    // state (or against none), in snapshot order. Fails as groupRemovalsSince, or
    // "scope_identity_changed".
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedScopeSnapshotV1& previous) const;

private:
    SharedScopeSnapshotV1(domain::DomainId portfolioId, QList<SharedScopeValueV1> values);

    domain::DomainId portfolioId_;
    QList<SharedScopeValueV1> values_;
    QHash<QString, qsizetype> index_;
};

}  // namespace corvel::data
