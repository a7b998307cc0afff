#include "corvel_engine/mortgage_reconciliation/mortgage_planning_result.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"

#include <algorithm>
#include <utility>

namespace corvel::engine {

MortgagePlanningAggregate MortgagePlanningResult::total(const QString& currencyCode) const {
    using Kind = MortgagePlanningPieceKind;
    namespace support = mortgage_planning_support;

    QList<MortgagePlanningIssue> issues;
    QList<const MortgagePlanningPiece*> included;
    for (const MortgagePlanningPiece& piece : pieces_) {
        if (piece.currencyCode() != currencyCode) {
            continue;
        }
        // Issues of excluded pieces still ask for review.
        issues.append(piece.issues());
        if (piece.includedInTotal()) {
            included.append(&piece);
        }
    }
    const bool blocking = std::ranges::any_of(
        issues, [](const MortgagePlanningIssue& issue) { return isBlocking(issue.code()); });

    QList<std::optional<std::int64_t>> costAmounts;
    QList<std::optional<std::int64_t>> costAllocations;
    QList<std::optional<std::int64_t>> principalAmounts;
    QList<std::optional<std::int64_t>> escrowAmounts;
    bool anyEstimate = false;
    for (const MortgagePlanningPiece* piece : included) {
        if (piece->kind() == Kind::principalPlanning) {
            principalAmounts.append(piece->amountMinor());
        } else {
            costAmounts.append(piece->amountMinor());
            costAllocations.append(piece->allocatedMinor());
        }
        if (isEscrowKind(piece->kind())) {
            escrowAmounts.append(piece->amountMinor());
        }
        anyEstimate = anyEstimate || isEstimateKind(piece->kind());
    }

    const std::optional<std::int64_t> costBasis =
        blocking ? std::nullopt : support::sum(costAmounts);
    const std::optional<std::int64_t> principal = support::sum(principalAmounts);
    const std::optional<std::int64_t> cost = support::sum({costBasis, principal});
    if (!cost && costBasis && principal) {
        QList<domain::DomainId> sourceIds;
        for (const MortgagePlanningPiece* piece : included) {
            sourceIds.append(piece->sourceRevisions().keys());
        }
        issues.append(
            MortgagePlanningIssue(MortgagePlanningIssueCode::amountOverflow, std::move(sourceIds)));
    }
    const std::optional<std::int64_t> allocated =
        blocking ? std::nullopt : support::sum(costAllocations);

    // The reporting totals refuse only a malformed currency code, which has no reporting amount.
    std::optional<std::int64_t> category;
    if (const auto reportingTotal = reporting_.total(currencyCode)) {
        category = reportingTotal->reportingMinor;
    }

    MortgagePlanningStatus status = MortgagePlanningStatus::reconciled;
    if (!cost || !issues.isEmpty()) {
        status = MortgagePlanningStatus::needsReview;
    } else if (anyEstimate) {
        status = MortgagePlanningStatus::estimated;
    }
    return MortgagePlanningAggregate{
        costBasis, principal,         cost, allocated, support::sum(escrowAmounts), category,
        status,    std::move(issues),
    };
}

}  // namespace corvel::engine
