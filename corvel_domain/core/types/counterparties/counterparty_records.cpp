#include "corvel_domain/core/types/counterparties/counterparty_records.h"

#include <algorithm>
#include <utility>

namespace corvel::domain {

QList<DomainId> sortedDistinctIds(QList<DomainId> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

CounterpartyApplicability::CounterpartyApplicability(CounterpartyApplicabilityKind kind,
                                                     std::optional<DomainId> targetRefId,
                                                     QList<DomainId> selectedPropertyIds,
                                                     QList<DomainId> resolvedPropertyIds)
    : kind_(kind),
      targetRefId_(std::move(targetRefId)),
      selectedPropertyIds_(sortedDistinctIds(std::move(selectedPropertyIds))),
      resolvedPropertyIds_(sortedDistinctIds(std::move(resolvedPropertyIds))) {}

CounterpartyRecord::CounterpartyRecord(DomainId id, DomainId portfolioId, QString displayName,
                                       QString normalizedName, CounterpartyKind kind,
                                       CounterpartyApplicability applicability,
                                       QList<CounterpartyAlias> aliases,
                                       QList<DomainId> eligibleCategoryIds, std::int64_t version,
                                       QString provenance, Instant createdAt, Instant updatedAt,
                                       std::optional<Instant> archivedAt)
    : id_(std::move(id)),
      portfolioId_(std::move(portfolioId)),
      displayName_(std::move(displayName)),
      normalizedName_(std::move(normalizedName)),
      kind_(kind),
      applicability_(std::move(applicability)),
      aliases_(std::move(aliases)),
      eligibleCategoryIds_(sortedDistinctIds(std::move(eligibleCategoryIds))),
      version_(version),
      provenance_(std::move(provenance)),
      createdAt_(createdAt),
      updatedAt_(updatedAt),
      archivedAt_(archivedAt) {}

CounterpartySaveRequest::CounterpartySaveRequest(DomainId portfolioId, std::optional<DomainId> id,
                                                 std::int64_t expectedVersion,
                                                 CounterpartyKind kind, QString displayName,
                                                 QList<QString> aliases,
                                                 QList<DomainId> eligibleCategoryIds,
                                                 CounterpartyApplicability applicability)
    : portfolioId_(std::move(portfolioId)),
      id_(std::move(id)),
      expectedVersion_(expectedVersion),
      kind_(kind),
      displayName_(std::move(displayName)),
      aliases_(std::move(aliases)),
      eligibleCategoryIds_(sortedDistinctIds(std::move(eligibleCategoryIds))),
      applicability_(std::move(applicability)) {}

}  // namespace corvel::domain
