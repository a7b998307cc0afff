#include "corvel_data/sync_store/clock_commit.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::data {

namespace {

sync::ProtocolResult<sync::CanonicalMap> clockCommitFrozen(const sync::CanonicalMap& map) {
    auto frozen = sync::freezeCanonical(sync::CanonicalValue(map));
    if (!frozen) {
        return std::unexpected(frozen.error());
    }
    return sync::object(*frozen);
}

}  // namespace

sync::ProtocolResult<ClockCommit> ClockCommit::create(const sync::CanonicalMap& clock,
                                                      const sync::CanonicalMap& continuity,
                                                      const sync::CanonicalMap& proof) {
    ClockCommit commit;
    auto frozenClock = clockCommitFrozen(clock);
    CORVEL_PROTOCOL_TRY(frozenClock);
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"clock", sync::CanonicalValue(*frozenClock)));
    auto frozenContinuity = clockCommitFrozen(continuity);
    CORVEL_PROTOCOL_TRY(frozenContinuity);
    auto frozenProof = clockCommitFrozen(proof);
    CORVEL_PROTOCOL_TRY(frozenProof);
    commit.clock_ = std::move(*frozenClock);
    commit.continuity_ = std::move(*frozenContinuity);
    commit.proof_ = std::move(*frozenProof);
    return commit;
}

}  // namespace corvel::data
