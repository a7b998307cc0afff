#pragma once

#include "corvel_data/replica/shared_mortgage_value_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

namespace corvel::data {

// The removal of one listing's principal preference, holding the preference as it stood before.
// Its change is the preference's own with "action" "delete" and "value" null. Immutable.
class MortgagePreferenceRemovalV1 {
public:
    explicit MortgagePreferenceRemovalV1(SharedMortgagePreferenceV1 preference)
        : preference_(std::move(preference)) {}

    const SharedMortgagePreferenceV1& preference() const { return preference_; }
    // "mortgage_property_preferences:" and the digest of {"property_id": listing id}.
    QString entityKey() const;
    sync::CanonicalMap change() const;

private:
    SharedMortgagePreferenceV1 preference_;
};

}  // namespace corvel::data
