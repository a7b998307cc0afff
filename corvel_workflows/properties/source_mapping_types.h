#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/imports/import_records.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::workflows {

// The source listing of a booking-platform export a mapping is for.
struct SourceListingIdentity {
    QString platformKey;
    QString platformLabel;
    QString profileId;
    QString profileLabel;
    QString listingKey;

    friend bool operator==(const SourceListingIdentity&, const SourceListingIdentity&) = default;
};

// A stored mapping with the identity of its source listing.
struct SourceMappingDescriptor {
    domain::ImportListingMappingRecord record;
    SourceListingIdentity identity;
};

struct SourceMappingListItem {
    SourceMappingDescriptor descriptor;
};

enum class SourceMappingChangeOperation { remap, remove };

// Rows of the portfolio's uncommitted import previews that carry the mapping's source listing;
// they must be refreshed exactly when there are any.
struct SourceMappingFutureImpact {
    std::int64_t pendingRowCount = 0;
    bool mustRefresh = false;

    friend bool operator==(const SourceMappingFutureImpact&,
                           const SourceMappingFutureImpact&) = default;
};

struct SourceMappingImpactQuery {
    domain::DomainId portfolioId;
    SourceMappingDescriptor descriptor;
};

// A refusal of the mapping services: a stable code and whether trying again may help.
class SourceMappingFailure {
public:
    SourceMappingFailure(QString code, bool retryable)
        : code_(std::move(code)), retryable_(retryable) {}
    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }

private:
    QString code_;
    bool retryable_;
};

template <typename T>
using SourceMappingSuccess = domain::FamilySuccess<T, SourceMappingFailure>;
template <typename T>
using SourceMappingRejected = domain::FamilyRejected<T, SourceMappingFailure>;
template <typename T>
using SourceMappingResult = domain::FamilyResult<T, SourceMappingFailure>;

// A refused read of the mapping read port, with the store's code and retryable flag.
using SourceMappingQueryFailure = SourceMappingFailure;

template <typename T>
using SourceMappingQuerySuccess = domain::FamilySuccess<T, SourceMappingQueryFailure>;
template <typename T>
using SourceMappingQueryRejected = domain::FamilyRejected<T, SourceMappingQueryFailure>;
template <typename T>
using SourceMappingQueryResult = domain::FamilyResult<T, SourceMappingQueryFailure>;

// The mapping reads the record workspace provides over the import repository: the portfolio's
// mappings (all versions with includeArchived) with their source identities, and the pending
// rows a change of one mapping would affect.
class ImportRepositorySourceMappingReads {
public:
    virtual ~ImportRepositorySourceMappingReads() = default;
    virtual SourceMappingQueryResult<QList<SourceMappingDescriptor>> mappings(
        const domain::DomainId& portfolioId, bool includeArchived) const = 0;
    virtual SourceMappingQueryResult<SourceMappingFutureImpact> futureImpact(
        const SourceMappingImpactQuery& query) const = 0;
};

}  // namespace corvel::workflows
