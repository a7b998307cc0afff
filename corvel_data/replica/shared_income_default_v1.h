#pragma once

#include "corvel_data/replica/shared_fee_preference_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/values/shared_fee_schedule_v1.h"

#include <QString>

#include <expected>
#include <variant>

namespace corvel::data {

// One per-listing fee setting of a portfolio in the replica: a platform fee schedule
// ("income_fee_schedules") or a dated fee rate preference ("income_fee_preferences"). Both are
// configuration values: their changes carry the unit "configuration". Immutable.
class SharedIncomeDefaultV1 {
public:
    explicit SharedIncomeDefaultV1(sync::SharedFeeScheduleV1 schedule);
    explicit SharedIncomeDefaultV1(SharedFeePreferenceV1 preference);

    // The value a "set" change of the unit "configuration" without blobs carries, whose key names
    // exactly the decoded value's key fields. Every failure, of the value decoders included, is
    // "invalid_income_default_change".
    static std::expected<SharedIncomeDefaultV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);

    QString entity() const;
    sync::CanonicalMap key() const;
    sync::CanonicalMap content() const;
    // {"entity", "key", "unit": "configuration", "action": "set", "value": content, "blobs": []}.
    sync::CanonicalMap change() const;
    const domain::DomainId& portfolioId() const;

    // The held value of its kind, or nullptr.
    const sync::SharedFeeScheduleV1* schedule() const {
        return std::get_if<sync::SharedFeeScheduleV1>(&value_);
    }
    const SharedFeePreferenceV1* preference() const {
        return std::get_if<SharedFeePreferenceV1>(&value_);
    }

    friend bool operator==(const SharedIncomeDefaultV1&, const SharedIncomeDefaultV1&) = default;

private:
    std::variant<sync::SharedFeeScheduleV1, SharedFeePreferenceV1> value_;
};

}  // namespace corvel::data
