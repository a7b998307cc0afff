#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_workflows/conflicts/conflict_failure.h"

#include <QList>
#include <QStringList>

namespace corvel::workflows {

// The canonical changes of every resolved field row, each frozen, sorted by unit key, and the
// proof the receive proofs, the replay and the reconstruction embed under "fields".
struct CanonicalFieldHistoryResultV1 {
    sync::CanonicalList changes;
    sync::CanonicalMap proof;
};

// Resolves the operations that touch the workspace's small, field-like rows: the portfolio, its
// settings, expense categories, the listing and group structure and the configuration rows. Each
// row is one entity; a row only one operation ever wrote is taken as written, every other one is
// merged unit by unit, the newest edit stamp of each unit winning and the newest whole revision
// deciding its lifecycle. Pure; nothing is kept between calls.
class CanonicalFieldHistoryV1 {
public:
    // The 27 field tables.
    static const QStringList& tables();

    static std::expected<CanonicalFieldHistoryResultV1, ConflictFailure> resolve(
        const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations);
    // The same over a subset of the field tables (the counters resolve their own tables).
    static std::expected<CanonicalFieldHistoryResultV1, ConflictFailure> resolveTables(
        const domain::DomainId& portfolio, const QList<sync::ProtocolOperation>& operations,
        const QStringList& tables);
};

}  // namespace corvel::workflows
