#pragma once

#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::data {

class SharedImportValueV1;
class SharedImportsV1;
class SharedIncomeValueV1;

// Whether a stay link of a reservations import is a genuine cancellation of a stay that an
// earlier earnings import created: the link points from the cancelling reservations row to a stay
// whose import link key still names the earnings batch, so the ordinary rule that a linked record
// carries the link's batch does not hold for it. Reads only values; changes nothing.
class SharedImportCancellationV1 {
public:
    // `stay` and `stayExtension` are the income values of the linked stay and of its extension;
    // `reviewRecorded` tells whether the review of the stay's dates was audited. Fails
    // "import_cancellation_source_invalid" unless the link, both import rows and batches, the stay
    // and its extension agree (the reservations row carries "kind:c" and the reference token of
    // the extension's trimmed external reference, which the earnings row carries too) and the
    // review was recorded. With `requireCurrent`, also "import_cancellation_source_not_current"
    // unless the stay is unarchived, cancelled and unedited since the link's token, the earnings
    // row still committed and its batch not rolled back.
    static std::expected<void, sync::SyncFailure> validate(const SharedImportsV1& family,
                                                           const SharedImportValueV1& link,
                                                           const SharedIncomeValueV1& stay,
                                                           const SharedIncomeValueV1& stayExtension,
                                                           bool reviewRecorded,
                                                           bool requireCurrent);
};

}  // namespace corvel::data
