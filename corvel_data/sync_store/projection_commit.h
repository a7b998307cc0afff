#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel::data {

// What a projection of the record tables proves about itself when an operation enters the local
// dataset: the calculation version ("canonical_replica_v1" for a save,
// "canonical_replica_receive_v1" for an incoming apply), the digest of the projection, and an
// optional aggregate.
struct ProjectionCommit {
    QString calculationVersion;
    QString projectionDigest;
    std::optional<sync::CanonicalValue> aggregate;
};

// The resolved register of one change unit: the winning operation, its change of the unit and
// the ids of the register's frontier, sorted as text.
struct UnitResolution {
    QString unit;
    sync::ProtocolOperation winner;
    sync::CanonicalMap change;
    QStringList frontier;
};

}  // namespace corvel::data
