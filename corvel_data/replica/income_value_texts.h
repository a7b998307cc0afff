#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

namespace corvel::data {

// The JSON texts that income values carry inside text fields. Each check reads the text with the
// shared strict reader (at most 32 nested containers) and fails with a format failure: the
// message of the domain reader that refused it, "unknown_or_missing_field" for a key set that is
// not allowed, or an empty message. The text itself is never re-encoded by its value.

// A booking metadata text: an object holding "version" and at most "booked_on", "check_in",
// "check_out" and "payout_reference" besides, accepted by the booking metadata reader.
sync::ProtocolCheck checkIncomeBookingText(const sync::CanonicalValue& value);

// A payout breakdown text: an object with exactly the eleven breakdown keys, accepted by the
// payout breakdown reader, whose "original_estimate" names a known basis in its exact form; a
// full net-payout estimate must carry the rounding of the current money-types calculation
// version and, when it names one, a valid fee schedule object.
sync::ProtocolCheck checkIncomePayoutText(const sync::CanonicalValue& value);

// The money-types calculation version that net-payout estimates are rounded under, as its JSON
// object {"calculation_id", "version", "result_tag"}.
const sync::CanonicalMap& currentIncomeRoundingVersion();

}  // namespace corvel::data
