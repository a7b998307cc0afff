#pragma once

#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"
#include "corvel_domain/core/instant.h"

#include <cstdint>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

namespace lifecycle_apply {

// Carries out the previewed operation at `now` and returns the number of rows it changed.
// Throws RuleViolation or PersistenceException; the caller's write guard undoes everything.
std::int64_t apply(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                   const domain::LifecycleImpactPreview& preview, const domain::Instant& now);

}  // namespace lifecycle_apply
}  // namespace corvel::data
