#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/buildings/building_cost_review.h"
#include "corvel_domain/buildings/building_cost_snapshot.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/expenses/expense_enums.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvel::domain {

// Records between the allocation workflows and the Stage A repository, which does the checks.

enum class StageAAllocationLifecycle { draft, committed };
enum class StageAAllocationMethod { equal, percentage, fixedAmount };
enum class RepositorySharedCostState { notShared, retainedShared, allocationRequired, allocated };
enum class RepositoryContributionKind {
    directIncome,
    directPropertyExpense,
    stageAExpenseAllocation
};
enum class RepositorySourceEntityKind { income, expense };

inline base::EnumTextTable enumTextTable(StageAAllocationLifecycle) {
    static constexpr base::EnumTextEntry texts[]{
        {StageAAllocationLifecycle::draft, "draft"},
        {StageAAllocationLifecycle::committed, "committed"},
    };
    return {"StageAAllocationLifecycle", texts};
}
inline base::EnumTextTable enumTextTable(StageAAllocationMethod) {
    static constexpr base::EnumTextEntry texts[]{
        {StageAAllocationMethod::equal, "equal"},
        {StageAAllocationMethod::percentage, "percentage"},
        {StageAAllocationMethod::fixedAmount, "fixedAmount"},
    };
    return {"StageAAllocationMethod", texts};
}
inline base::EnumTextTable enumTextTable(RepositorySharedCostState) {
    static constexpr base::EnumTextEntry texts[]{
        {RepositorySharedCostState::notShared, "notShared"},
        {RepositorySharedCostState::retainedShared, "retainedShared"},
        {RepositorySharedCostState::allocationRequired, "allocationRequired"},
        {RepositorySharedCostState::allocated, "allocated"},
    };
    return {"RepositorySharedCostState", texts};
}
inline base::EnumTextTable enumTextTable(RepositoryContributionKind) {
    static constexpr base::EnumTextEntry texts[]{
        {RepositoryContributionKind::directIncome, "directIncome"},
        {RepositoryContributionKind::directPropertyExpense, "directPropertyExpense"},
        {RepositoryContributionKind::stageAExpenseAllocation, "stageAExpenseAllocation"},
    };
    return {"RepositoryContributionKind", texts};
}
inline base::EnumTextTable enumTextTable(RepositorySourceEntityKind) {
    static constexpr base::EnumTextEntry texts[]{
        {RepositorySourceEntityKind::income, "income"},
        {RepositorySourceEntityKind::expense, "expense"},
    };
    return {"RepositorySourceEntityKind", texts};
}

struct StageAAllocationMutationContext {
    DomainId portfolioId;
    DomainId correlationId;
    Instant time;
};

struct StageAAllocationShareInput {
    DomainId propertyId;
    std::int64_t shareMinor;
    std::optional<int> percentageBasisPoints;
    std::optional<std::int64_t> fixedInputMinor;
    std::int64_t roundingRemainderMinor;
};

// Whether the proposed shares fit the method: at least one, one per listing, none negative,
// a rounding remainder of at most 10^12 either way; equal shares carry neither a percentage
// nor a fixed amount; percentages are 0..10000 basis points adding up to exactly 10000; fixed
// amounts are not negative and equal their share.
bool stageAShareInputsValid(StageAAllocationMethod method,
                            const QList<StageAAllocationShareInput>& inputs);

struct StageAAllocationShare {
    DomainId id;
    DomainId portfolio_id;
    DomainId expense_id;
    DomainId property_id;
    int allocation_version;
    int authority_revision;
    StageAAllocationLifecycle lifecycle_state;
    StageAAllocationMethod method;
    QString method_version;
    std::int64_t share_minor;
    QString currency_code;
    std::optional<int> percentage_basis_points;
    std::optional<std::int64_t> fixed_input_minor;
    std::int64_t rounding_remainder_minor;
    QString preview_fingerprint;
    QString idempotency_key;
    Instant resolved_at;
    std::optional<Instant> committed_at;
    DomainId correlation_id;
    Instant created_at;
};

struct AllocationMembershipSnapshot {
    DomainId id;
    DomainId portfolio_id;
    DomainId expense_id;
    int allocation_version;
    DomainId property_id;
    int member_ordinal;
    ExpenseTargetKind source_target_kind;
    std::optional<DomainId> source_target_id;
    QString preview_fingerprint;
    Instant resolved_at;
    DomainId correlation_id;
    Instant created_at;
};

struct StageAAllocationSet {
    DomainId expenseId;
    int allocationVersion;
    int authorityRevision;
    StageAAllocationLifecycle lifecycle;
    StageAAllocationMethod method;
    QString methodVersion;
    std::int64_t originalAmountMinor;
    QString currencyCode;
    QString previewFingerprint;
    QString idempotencyKey;
    QList<StageAAllocationShare> shares;
    QList<AllocationMembershipSnapshot> membership;
    std::optional<BuildingCostSnapshot> buildingSnapshot = {};

    std::int64_t allocatedMinor() const {
        std::int64_t sum = 0;
        for (const StageAAllocationShare& share : shares) {
            sum += share.share_minor;
        }
        return sum;
    }
    // Zero for a complete allocation: every minor unit is allocated or the owner's own part.
    std::int64_t remainderMinor() const {
        return originalAmountMinor - allocatedMinor() -
               (buildingSnapshot ? buildingSnapshot->excludedMinor() : 0);
    }
};

struct StageASharedCostView {
    DomainId expenseId;
    ExpenseTargetKind targetKind;
    std::optional<DomainId> targetId;
    QList<AllocationMembershipSnapshot> membership;
};

struct StageASharedCostDecision {
    int allocationVersion;
    QString previewFingerprint;
    Instant resolvedAt;
    DomainId correlationId;
    QList<AllocationMembershipSnapshot> membership;
};

struct PreviewStageAAllocationCommand {
    StageAAllocationMutationContext context;
    DomainId expenseId;
    StageAAllocationMethod method;
    QString resultTag;
    QString idempotencyKey;
    QList<StageAAllocationShareInput> shareInputs;
    std::optional<BuildingCostReview> buildingReview = {};
};

struct CommitStageAAllocationCommand {
    StageAAllocationMutationContext context;
    DomainId expenseId;
    QString idempotencyKey;
    QString previewFingerprint;
};

// Keeps an expense as a shared cost of the listings, held once each and sorted.
class RetainStageASharedCommand {
public:
    RetainStageASharedCommand(StageAAllocationMutationContext context, DomainId expenseId,
                              QList<DomainId> propertyIds)
        : context_(std::move(context)), expenseId_(std::move(expenseId)) {
        std::sort(propertyIds.begin(), propertyIds.end());
        propertyIds.erase(std::unique(propertyIds.begin(), propertyIds.end()), propertyIds.end());
        propertyIds_ = std::move(propertyIds);
    }

    const StageAAllocationMutationContext& context() const { return context_; }
    const DomainId& expenseId() const { return expenseId_; }
    const QList<DomainId>& propertyIds() const { return propertyIds_; }

private:
    StageAAllocationMutationContext context_;
    DomainId expenseId_;
    QList<DomainId> propertyIds_;
};

struct ContributionProjection {
    RepositoryContributionKind kind;
    DomainId contributionId;
    DomainId sourceRecordId;
    DomainId propertyId;
    std::int64_t amountMinor;
    QString currencyCode;
    std::optional<int> allocationVersion;
};

struct SourceRecordProjection {
    RepositorySourceEntityKind kind;
    DomainId id;
    std::optional<DomainId> propertyId;
    LocalDate recordDate;
    std::int64_t amountMinor;
    QString currencyCode;
    QString provenanceKind;
    bool archived;
};

}  // namespace corvel::domain
