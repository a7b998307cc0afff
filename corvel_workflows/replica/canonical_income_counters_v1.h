#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {
class SharedIncomeFamilyV1;
class SharedIncomeValueV1;
}  // namespace corvel::data

namespace corvel::workflows {

// Translates between the authority revisions a device's income repositories keep in the stay and
// income transaction extension rows and the revisions the income history journals for them. An
// extension's revision also rises when its parent stay or transaction changed, and neither side
// falls behind the other: the larger revision wins. Stays and transactions themselves carry no
// counter and must equal the journal. Stateless.
class CanonicalIncomeCountersV1 {
public:
    // The journaled values, unchanged and in order, once every stay, transaction and extension row
    // of the family equals its journaled value except for an extension's revision
    // ("income_native_content_not_journaled").
    std::expected<QList<data::SharedIncomeValueV1>, sync::SyncFailure> normalize(
        const data::SharedIncomeFamilyV1& family,
        const QList<data::SharedIncomeValueV1>& resolved) const;
    // The whole-record changes a local save journals for the four tables: no row may disappear
    // ("income_counter_history_missing"), and an extension's revision may neither fall nor stay
    // while its content changes ("income_counter_invalid_native_transition").
    std::expected<sync::CanonicalList, sync::SyncFailure> changesAfter(
        const data::SharedIncomeFamilyV1& before, const data::SharedIncomeFamilyV1& after,
        const QList<data::SharedIncomeValueV1>& resolved) const;
    // The values to write for the four tables of `logical`, in order, each extension keeping its
    // row's revision, raised by one when it or its parent changed, unless the journal is ahead.
    std::expected<QList<data::SharedIncomeValueV1>, sync::SyncFailure> project(
        const data::SharedIncomeFamilyV1& native, const data::SharedIncomeFamilyV1& logical) const;
};

}  // namespace corvel::workflows
