#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"

#include <QList>

#include <expected>

namespace corvel::domain {
class DomainId;
}

namespace corvel::data {
class SharedScopeSnapshotV1;
}  // namespace corvel::data

namespace corvel::workflows {

// Translates between the versions a device's scope repositories raise on every local write of a
// listing's, group's or membership's extension row and the versions the journal settles for the
// same rows. Roots (listings, groups, memberships) carry no version and pass through. Failures
// are sync failures with the codes below; those of the scope family pass through. Stateless.
class CanonicalScopeCountersV1 {
public:
    // The journaled scope snapshot of the portfolio, from the committed operations: the field
    // history of the six scope tables, one value per row in the order of its first change.
    std::expected<data::SharedScopeSnapshotV1, ConflictFailure> resolve(
        const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations) const;
    // `resolved` itself, once the rows renumbered to the journaled versions give its digest
    // ("scope_native_content_not_journaled"; "scope_counter_wrong_portfolio").
    std::expected<data::SharedScopeSnapshotV1, sync::SyncFailure> normalize(
        const data::SharedScopeSnapshotV1& native,
        const data::SharedScopeSnapshotV1& resolved) const;
    // The changes a local save journals for the counted rows: a removed group's metadata as a
    // tombstone pair built from its journaled value, then every changed unit of each counted row
    // with the journaled version advanced by the row's own rise. A version may neither fall nor
    // stay while the content changes ("scope_counter_invalid_native_transition").
    std::expected<sync::CanonicalList, sync::SyncFailure> changesAfter(
        const data::SharedScopeSnapshotV1& before, const data::SharedScopeSnapshotV1& after,
        const data::SharedScopeSnapshotV1& resolved) const;
    // The snapshot to write: the values of `logical`, each counted row keeping its own version,
    // raised by one when its content changed ("scope_counter_identity_changed").
    std::expected<data::SharedScopeSnapshotV1, sync::SyncFailure> project(
        const data::SharedScopeSnapshotV1& native,
        const data::SharedScopeSnapshotV1& logical) const;
};

}  // namespace corvel::workflows
