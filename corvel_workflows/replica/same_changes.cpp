#include "corvel_workflows/replica/same_changes.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <QMap>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;

// Unit key -> content digest of the change, or the failure's code.
std::expected<QMap<QString, QString>, sync::SyncFailure> sameChangesIndex(
    const sync::CanonicalList& changes) {
    QMap<QString, QString> index;
    for (const sync::CanonicalValue& value : changes) {
        const auto change = sync::object(value);
        if (!change) {
            return std::unexpected(sync::SyncFailure{change.error().code});
        }
        const auto unit = sync::changeUnitKey(*change);
        if (!unit) {
            return std::unexpected(sync::SyncFailure{unit.error().code});
        }
        const auto digest = sync::contentDigest(u"replica_replay_unit", *change);
        if (!digest) {
            return std::unexpected(sync::SyncFailure{digest.error().code});
        }
        if (index.contains(*unit)) {
            return std::unexpected(sync::SyncFailure{u"replica_replay_duplicate_unit"_s});
        }
        index.insert(*unit, *digest);
    }
    return index;
}

}  // namespace

std::expected<void, sync::SyncFailure> sameChanges(const sync::CanonicalList& expected,
                                                   const sync::CanonicalList& actual) {
    const auto expectedIndex = sameChangesIndex(expected);
    if (!expectedIndex) {
        return std::unexpected(expectedIndex.error());
    }
    const auto actualIndex = sameChangesIndex(actual);
    if (!actualIndex) {
        return std::unexpected(actualIndex.error());
    }
    if (*expectedIndex != *actualIndex) {
        return std::unexpected(sync::SyncFailure{u"replica_replay_noncanonical_transition"_s});
    }
    return {};
}

}  // namespace corvel::workflows
