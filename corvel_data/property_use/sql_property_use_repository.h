#pragma once

#include "corvel_domain/contracts/persistence/property_use_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_commands.h"
#include "corvel_domain/properties/property_records.h"

#include <QList>

#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The dated use profiles of a listing (floor areas, dedicated rental, an optional percentage)
// and the read of its dated weekend configurations. Profiles are an immutable history of
// end-exclusive periods that never overlap, archived ones included: a change closes the open
// profile and adds a new one, a profile is withdrawn by archiving it. Never throws.
//
// Each write is one RepositoryWrite: inside a transaction already open on the connection it
// joins it as a savepoint, otherwise it commits on its own, always together with its audit
// event. Every SQLite constraint failure (the schema's own overlap and target guards included)
// is conflict "effective_configuration_conflict".
class SqlPropertyUseRepository {
public:
    SqlPropertyUseRepository(sqlite::Connection& connection, domain::DomainIdGenerator& idGenerator)
        : connection_(&connection), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = domain::PropertyUseResult<T>;

    // Every profile whose period overlaps `period`, archived ones included, by start then id.
    Result<QList<domain::PropertyUseProfileRecord>> profilesInRange(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::EffectiveDatePeriod& period) const;
    Result<QList<domain::WeekendConfigurationRecord>> weekendsInRange(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::EffectiveDatePeriod& period) const;
    // The profile in force on `date`, archived or not; two of them is persistence
    // "property_use_history_ambiguous".
    Result<std::optional<domain::PropertyUseProfileRecord>> profileAsOf(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId,
        const domain::LocalDate& date) const;
    // The profiles (archived included) that a new profile over `period` would overlap, by start
    // then id.
    Result<QList<domain::EffectiveConflict>> previewConflicts(
        const domain::DomainId& propertyId, const domain::EffectiveDatePeriod& period,
        const domain::DomainId& portfolioId) const;

    // With the replace flag, a single open profile that starts before the new one is closed at
    // the new start; any other overlap is conflict "property_use_interval_conflict".
    Result<domain::PropertyUseProfileRecord> saveProfile(
        const domain::SavePropertyUseProfileCommand& command);
    // An archived profile comes back unchanged and nothing is written.
    Result<domain::PropertyUseProfileRecord> archiveProfile(
        const domain::PropertyUseLifecycleCommand& command);

private:
    sqlite::Connection* connection_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
