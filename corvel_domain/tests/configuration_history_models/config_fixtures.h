#pragma once

#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

namespace corvel::domain::config_fixtures {

inline DomainId id(int n) {
    return *DomainId::parse(
        QStringLiteral("01890000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline const Instant kAt = Instant::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);

inline ConfigurationMutationContext context() {
    return ConfigurationMutationContext(id(1), id(90), kAt);
}

}  // namespace corvel::domain::config_fixtures
