#pragma once

#include "corvel_domain/contracts/persistence/bounded_query_request.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"

#include <QSet>
#include <QString>

#include <optional>

namespace corvel::domain {

// Which contributions or source records to page through: those of the scope's properties dated
// in the period, narrowed by each non-empty filter.
struct SourceRecordQuery {
    DomainId portfolioId;
    ManagementScopeDescriptor scope;
    // Must have an end; it is exclusive.
    EffectiveDatePeriod period;
    QSet<DomainId> categoryIds{};
    QSet<QString> reviewStates{};
    QSet<QString> provenanceKinds{};
    bool includeArchived = false;
    // Unset: archived properties count exactly when archived records do.
    std::optional<bool> includeArchivedProperties{};
    // Source records also include expenses whose target is not one property.
    bool includeNonPropertyTargets = false;
    BoundedQueryRequest page{};
};

}  // namespace corvel::domain
