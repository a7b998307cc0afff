#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

namespace corvel::data {

// How a locally retained audit event of an expense choice (payment details, reimbursement
// default, reimbursement intent) is recognised as a copy of the replicated event.
class ExpenseAuditProjectionV1 {
public:
    // True when `local` and `replicated` (content maps of audit event values) are the same expense
    // choice event, differing at most in the revision counters of their metadata: local is a
    // "settingsUpdated" event of one of the three choice types whose entity id is its correlation
    // id, both metadata texts are flat JSON objects of texts that their type's reader accepts,
    // and local with replicated's revision counters, its metadata written as compact JSON with
    // sorted keys, has the digest of replicated. Never fails: anything unreadable is false.
    static bool sameOriginal(const sync::CanonicalMap& local, const sync::CanonicalMap& replicated);
};

}  // namespace corvel::data
