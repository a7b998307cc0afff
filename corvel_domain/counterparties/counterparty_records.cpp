#include "corvel_domain/counterparties/counterparty_records.h"

#include "corvel_domain/core/domain_error.h"

#include <algorithm>
#include <utility>

namespace corvel::domain {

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

std::optional<CounterpartyReferenceRecord> currentCounterpartyReference(
    const QList<CounterpartyReferenceRecord>& history) {
    const auto newest = std::max_element(
        history.begin(), history.end(),
        [](const CounterpartyReferenceRecord& a, const CounterpartyReferenceRecord& b) {
            if (a.createdAt != b.createdAt) {
                return a.createdAt < b.createdAt;
            }
            return a.id < b.id;
        });
    if (newest == history.end()) {
        return std::nullopt;
    }
    return *newest;
}

CounterpartyImpact CounterpartyImpact::create(int referenceCount,
                                              QList<CounterpartyRelatedRecord> relatedRecords,
                                              int relatedRowsRead) {
    const int hidden = std::clamp(referenceCount - relatedRowsRead, 0, std::max(referenceCount, 0));
    return CounterpartyImpact{.referenceCount = referenceCount,
                              .relatedRecords = std::move(relatedRecords),
                              .hiddenReferenceCount = hidden};
}

CounterpartyMatch CounterpartyMatch::matched(CounterpartyRecord counterparty,
                                             const QString& normalizedName) {
    const CounterpartyMatchBasis basis = normalizedName == counterparty.normalizedName()
                                             ? CounterpartyMatchBasis::canonicalExact
                                             : CounterpartyMatchBasis::approvedAliasExact;
    return CounterpartyMatch{.state = CounterpartyMatchState::matched,
                             .counterparty = std::move(counterparty),
                             .basis = basis};
}

CounterpartyMatch CounterpartyMatch::withoutMatch(CounterpartyMatchState state) {
    if (state == CounterpartyMatchState::matched) {
        throw ArgumentError(QStringLiteral("state"),
                            QStringLiteral("A match needs its contact and basis."));
    }
    return CounterpartyMatch{.state = state};
}

}  // namespace corvel::domain
