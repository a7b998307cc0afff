#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_workflows/income/stay_lifecycle_state.h"

#include <cstdint>

namespace corvel::workflows {

// A saved stay as the income workflows show it.
struct StayReadModel {
    const domain::DomainId id;
    const domain::DomainId propertyId;
    // The stay's authority revision.
    const std::int64_t version;
    const engine::LocalDate checkIn;
    // Day of departure: the exclusive end of the nights.
    const engine::LocalDate checkOut;
    const StayLifecycleState lifecycle;
    const bool archived;

    friend bool operator==(const StayReadModel&, const StayReadModel&) = default;
};

}  // namespace corvel::workflows
