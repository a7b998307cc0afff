#pragma once

#include "corvel_base/text/enum_text.h"

namespace corvel::engine {

// Whether a reporting group is final, provisional or needs the owner's review.
enum class MortgageReportingStatus { needsReview, provisional, finalized };

// Where a piece of a group's reporting amount comes from.
enum class MortgageReportingPieceKind {
    actualPayment,
    annualConfirmation,
    reviewedNoCost,
    reviewedStatementCost,
};

enum class MortgageReportingIssueCode {
    missingExpectedCoverage,
    conflictingPaymentEvidence,
    conflictingSourceVersions,
    invalidSupersession,
    unknownAmount,
    partialSourceAttributionRequired,
    sourceInvalidated,
    overlappingFinalSources,
    amountOverflow,
    annualInterestNotMatched,
};

inline base::EnumTextTable enumTextTable(MortgageReportingStatus) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageReportingStatus::needsReview, "needsReview"},
        {MortgageReportingStatus::provisional, "provisional"},
        {MortgageReportingStatus::finalized, "finalized"},
    };
    return {"MortgageReportingStatus", texts};
}

inline base::EnumTextTable enumTextTable(MortgageReportingPieceKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageReportingPieceKind::actualPayment, "actualPayment"},
        {MortgageReportingPieceKind::annualConfirmation, "annualConfirmation"},
        {MortgageReportingPieceKind::reviewedNoCost, "reviewedNoCost"},
        {MortgageReportingPieceKind::reviewedStatementCost, "reviewedStatementCost"},
    };
    return {"MortgageReportingPieceKind", texts};
}

inline base::EnumTextTable enumTextTable(MortgageReportingIssueCode) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageReportingIssueCode::missingExpectedCoverage, "missingExpectedCoverage"},
        {MortgageReportingIssueCode::conflictingPaymentEvidence, "conflictingPaymentEvidence"},
        {MortgageReportingIssueCode::conflictingSourceVersions, "conflictingSourceVersions"},
        {MortgageReportingIssueCode::invalidSupersession, "invalidSupersession"},
        {MortgageReportingIssueCode::unknownAmount, "unknownAmount"},
        {MortgageReportingIssueCode::partialSourceAttributionRequired,
         "partialSourceAttributionRequired"},
        {MortgageReportingIssueCode::sourceInvalidated, "sourceInvalidated"},
        {MortgageReportingIssueCode::overlappingFinalSources, "overlappingFinalSources"},
        {MortgageReportingIssueCode::amountOverflow, "amountOverflow"},
        {MortgageReportingIssueCode::annualInterestNotMatched, "annualInterestNotMatched"},
    };
    return {"MortgageReportingIssueCode", texts};
}

}  // namespace corvel::engine
