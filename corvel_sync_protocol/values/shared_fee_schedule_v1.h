#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_domain/core/instant.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <expected>

namespace corvel::sync {

// The fee schedule of one listing and booking platform as a replica value of the
// entity "income_fee_schedules": its key is {portfolio_id, property_id,
// platform_id}, its content adds "version" "1", the schedule's canonical JSON as
// text and the update time.
class SharedFeeScheduleV1 {
public:
    SharedFeeScheduleV1(domain::DomainId portfolioId, domain::IncomeFeeSchedule schedule,
                        domain::Instant updatedAt);

    // Reads the content map of a received change. Any failure is SyncFailure
    // "invalid_shared_fee_schedule".
    static std::expected<SharedFeeScheduleV1, SyncFailure> decode(const CanonicalMap& map);

    CanonicalMap key() const;

    // Fails only with a canonical code when a text of the schedule has no
    // canonical form; never for a schedule that is valid().
    ProtocolResult<CanonicalMap> content() const;

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const domain::IncomeFeeSchedule& schedule() const { return schedule_; }
    const domain::Instant& updatedAt() const { return updatedAt_; }

    friend bool operator==(const SharedFeeScheduleV1&, const SharedFeeScheduleV1&) = default;

private:
    domain::DomainId portfolioId_;
    domain::IncomeFeeSchedule schedule_;
    domain::Instant updatedAt_;
};

}  // namespace corvel::sync
