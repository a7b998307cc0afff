#include "corvel_sync_protocol/ops/change_tree_bound.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

namespace corvel::sync {

ProtocolCheck validateBoundedTree(const CanonicalValue& change) {
    return writeBoundedTree(u"internal_semantic_change", change, [](QByteArrayView) {});
}

}  // namespace corvel::sync
