#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// What one planning piece stands for.
enum class MortgagePlanningPieceKind {
    reconciledCost,
    yearlyCostProjection,
    reviewedCategoryEstimate,
    pooledEscrowEstimate,
    remainingEscrowEstimate,
    principalPlanning,
};

enum class MortgagePlanningIssueCode {
    ambiguousContribution,
    amountDueNotApplied,
    amountOverflow,
    conflictingCoverage,
    incompleteObligationCoverage,
    invalidatedSource,
    legacyOverlap,
    missingRentalShare,
    negativeEscrowRemainder,
    partialAttribution,
    partialBreakdown,
    unassignedBreakdown,
    unknownPrincipal,
};

// How far the planning of one currency can be trusted.
enum class MortgagePlanningStatus { needsReview, estimated, reconciled };

// Escrow not yet, or no longer, attributed to a tax or insurance cost.
constexpr bool isEscrowKind(MortgagePlanningPieceKind kind) {
    return kind == MortgagePlanningPieceKind::pooledEscrowEstimate ||
           kind == MortgagePlanningPieceKind::remainingEscrowEstimate;
}

constexpr bool isEstimateKind(MortgagePlanningPieceKind kind) {
    return isEscrowKind(kind) || kind == MortgagePlanningPieceKind::reviewedCategoryEstimate;
}

// The codes that leave the cost sum of a currency unknown.
constexpr bool isBlocking(MortgagePlanningIssueCode code) {
    switch (code) {
        case MortgagePlanningIssueCode::ambiguousContribution:
        case MortgagePlanningIssueCode::conflictingCoverage:
        case MortgagePlanningIssueCode::invalidatedSource:
        case MortgagePlanningIssueCode::legacyOverlap:
        case MortgagePlanningIssueCode::partialAttribution:
            return true;
        default:
            return false;
    }
}

inline base::EnumTextTable enumTextTable(MortgagePlanningPieceKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgagePlanningPieceKind::reconciledCost, "reconciledCost"},
        {MortgagePlanningPieceKind::yearlyCostProjection, "yearlyCostProjection"},
        {MortgagePlanningPieceKind::reviewedCategoryEstimate, "reviewedCategoryEstimate"},
        {MortgagePlanningPieceKind::pooledEscrowEstimate, "pooledEscrowEstimate"},
        {MortgagePlanningPieceKind::remainingEscrowEstimate, "remainingEscrowEstimate"},
        {MortgagePlanningPieceKind::principalPlanning, "principalPlanning"},
    };
    return {"MortgagePlanningPieceKind", texts};
}

inline base::EnumTextTable enumTextTable(MortgagePlanningIssueCode) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgagePlanningIssueCode::ambiguousContribution, "ambiguousContribution"},
        {MortgagePlanningIssueCode::amountDueNotApplied, "amountDueNotApplied"},
        {MortgagePlanningIssueCode::amountOverflow, "amountOverflow"},
        {MortgagePlanningIssueCode::conflictingCoverage, "conflictingCoverage"},
        {MortgagePlanningIssueCode::incompleteObligationCoverage, "incompleteObligationCoverage"},
        {MortgagePlanningIssueCode::invalidatedSource, "invalidatedSource"},
        {MortgagePlanningIssueCode::legacyOverlap, "legacyOverlap"},
        {MortgagePlanningIssueCode::missingRentalShare, "missingRentalShare"},
        {MortgagePlanningIssueCode::negativeEscrowRemainder, "negativeEscrowRemainder"},
        {MortgagePlanningIssueCode::partialAttribution, "partialAttribution"},
        {MortgagePlanningIssueCode::partialBreakdown, "partialBreakdown"},
        {MortgagePlanningIssueCode::unassignedBreakdown, "unassignedBreakdown"},
        {MortgagePlanningIssueCode::unknownPrincipal, "unknownPrincipal"},
    };
    return {"MortgagePlanningIssueCode", texts};
}

inline base::EnumTextTable enumTextTable(MortgagePlanningStatus) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgagePlanningStatus::needsReview, "needsReview"},
        {MortgagePlanningStatus::estimated, "estimated"},
        {MortgagePlanningStatus::reconciled, "reconciled"},
    };
    return {"MortgagePlanningStatus", texts};
}

}  // namespace corvel::engine
