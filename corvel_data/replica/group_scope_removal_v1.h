#pragma once

#include "corvel_data/replica/shared_scope_value_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

namespace corvel::data {

// The removal of one scope value that an older snapshot holds and a newer one does not: only a
// property group nothing names any more, with its metadata, is ever removed. It travels as a
// tombstone pair of changes. Immutable.
class GroupScopeRemovalV1 {
public:
    explicit GroupScopeRemovalV1(SharedScopeValueV1 removed) : removed_(std::move(removed)) {}

    const SharedScopeValueV1& removed() const { return removed_; }
    // {"entity", "key", "unit": "record", "action": "set", "value": content, "blobs": []}.
    sync::CanonicalMap original() const;
    // `original` as a delete with a null value, then `original` under the unit "removal" with
    // the value {"codec_version": "1", "previous": original}.
    sync::CanonicalList changes() const;

private:
    SharedScopeValueV1 removed_;
};

}  // namespace corvel::data
