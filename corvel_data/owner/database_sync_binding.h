#pragma once

#include <memory>

namespace corvel::data {

class SyncStoreAttacher;

// What the opener of an owner hands over for the sync store, never changed: the attacher carries
// the workspace's sync identity, trust authority, origin clock and verified blob files. An owner
// opened on a candidate copy gets a binding with the same identity, authority and clock and the
// candidate's blob files.
struct DatabaseSyncBinding {
    std::shared_ptr<const SyncStoreAttacher> store;
};

}  // namespace corvel::data
