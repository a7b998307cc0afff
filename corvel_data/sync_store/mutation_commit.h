#pragma once

#include "corvel_data/sync_store/projection_commit.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>

namespace corvel::data {

// What the `mutate` callback of a local save returns once the workflow has written its rows: the
// canonical change maps of the save in capture order ({"entity", "key", "unit", "action",
// "value", "blobs"} each) and the projection commit of the record tables after the save. The
// store freezes and checks both before it journals anything.
struct MutationCommit {
    QList<sync::CanonicalMap> changes;
    ProjectionCommit projection;
};

}  // namespace corvel::data
