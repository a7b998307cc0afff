#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_group_planning.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace corvel::engine {

namespace {

namespace support = mortgage_planning_support;
using domain::DomainId;
using domain::MortgageConfirmationRecord;
using domain::MortgageCostCategory;
using domain::MortgageRecord;
using GroupCode = MortgagePlanningIssueCode;

bool groupPoolCategory(MortgageCostCategory category) {
    return category == MortgageCostCategory::propertyTax ||
           category == MortgageCostCategory::propertyInsurance;
}

MortgageReportingPeriod groupPieceDays(const MortgageReportingPiece& piece) {
    return piece.period ? *piece.period
                        : MortgageReportingPeriod(*piece.paymentDate, *piece.paymentDate);
}

MortgagePlanningPiece::Fields groupFields(const MortgageReportingKey& key,
                                          MortgagePlanningPieceKind kind,
                                          MortgageReportingPeriod period) {
    return MortgagePlanningPiece::Fields{
        .propertyId = key.propertyId(),
        .currencyCode = key.currencyCode(),
        .kind = kind,
        .amountMinor = std::nullopt,
        .allocatedMinor = std::nullopt,
        .sourceRevisions = {},
        .period = std::move(period),
        .category = key.category(),
        .obligationId = key.obligationId(),
    };
}

void groupIssueCarrier(const MortgageReportingGroup& group, const MortgageReportingPeriod& period,
                       bool pooled, bool escrowPresent,
                       const QHash<DomainId, const MortgageRecord*>& records,
                       QList<MortgagePlanningPiece>& pieces) {
    MortgagePlanningPiece::Fields fields =
        groupFields(group.key, MortgagePlanningPieceKind::reconciledCost, period);
    fields.includedInTotal = false;
    for (const MortgageReportingIssue& issue : group.issues) {
        for (const DomainId& id : issue.sourceIds()) {
            if (const MortgageRecord* record = records.value(id)) {
                fields.sourceRevisions.insert(id, record->revision);
            }
        }
        GroupCode code = GroupCode::conflictingCoverage;
        switch (issue.code()) {
            case MortgageReportingIssueCode::partialSourceAttributionRequired:
            case MortgageReportingIssueCode::missingExpectedCoverage:
            case MortgageReportingIssueCode::sourceInvalidated:
                code = GroupCode::incompleteObligationCoverage;
                break;
            default:
                code = pooled && escrowPresent ? GroupCode::incompleteObligationCoverage
                                               : GroupCode::conflictingCoverage;
                break;
        }
        fields.issues.append(MortgagePlanningIssue(code, issue.sourceIds()));
    }
    pieces.append(MortgagePlanningPiece(std::move(fields)));
}

QList<MortgagePlanningPiece> groupPlan(const MortgageReportingResult& reporting,
                                       const QList<MortgageRecord>& recordList,
                                       const QList<MortgageConfirmationRecord>& eligible,
                                       const QList<MortgagePlanningPiece>& pooledEstimates,
                                       const QSet<DomainId>& used,
                                       const MortgagePlanningRentalUseBases& bases,
                                       const QList<MortgagePlanningPiece>& output) {
    QHash<DomainId, const MortgageRecord*> records;
    for (const MortgageRecord& record : recordList) {
        records.insert(record.id, &record);
    }
    const MortgageReportingPeriod& period = reporting.period();
    QList<MortgagePlanningPiece> pieces;
    for (const MortgageReportingGroup& group : reporting.groups()) {
        const MortgageReportingKey& key = group.key;
        const bool pooled = groupPoolCategory(key.category());
        QList<const MortgagePlanningPiece*> escrow;
        for (const MortgagePlanningPiece& piece : pooledEstimates) {
            if (piece.propertyId() == key.propertyId() &&
                piece.currencyCode() == key.currencyCode()) {
                escrow.append(&piece);
            }
        }

        if (!group.issues.isEmpty()) {
            groupIssueCarrier(group, period, pooled, !escrow.isEmpty(), records, pieces);
        }

        for (const MortgageReportingPiece& piece : group.pieces) {
            const MortgageRecord* record = records.value(piece.sourceId);
            const bool statement =
                record != nullptr &&
                record->input.kind() == domain::MortgageRecordKind::monthlyStatement;
            if (key.category() == MortgageCostCategory::interest &&
                piece.kind == MortgageReportingPieceKind::actualPayment && statement &&
                record->input.fields().costMonth) {
                continue;
            }
            const MortgageReportingPeriod days = groupPieceDays(piece);
            const MortgageConfirmationRecord* confirmation = nullptr;
            for (const MortgageConfirmationRecord& candidate : eligible) {
                if (piece.confirmationId == candidate.id) {
                    confirmation = &candidate;
                    break;
                }
            }
            const domain::MortgageCategoryAmount* recordAmount = nullptr;
            if (record != nullptr) {
                for (const domain::MortgageCategoryAmount& amount :
                     record->input.fields().categories) {
                    if (amount.category() == key.category() &&
                        amount.obligationId() == key.obligationId() &&
                        amount.paymentDate() == piece.paymentDate) {
                        recordAmount = &amount;
                        break;
                    }
                }
            }
            const domain::MortgageCategoryAmount* amount =
                confirmation != nullptr ? &confirmation->amount : recordAmount;
            const QList<DomainId> loans =
                amount != nullptr ? amount->escrowLoanIds() : QList<DomainId>{};
            const MortgageReportingPeriod cover =
                amount != nullptr ? support::coverage(*amount) : days;
            const bool escrowFunded =
                amount != nullptr &&
                amount->paymentFunding() == domain::MortgagePaymentFunding::escrow;
            const bool escrowMatched =
                escrowFunded &&
                std::ranges::any_of(escrow, [&](const MortgagePlanningPiece* pooledPiece) {
                    return std::ranges::any_of(pooledPiece->loanIds(), [&](const DomainId& loan) {
                        return loans.isEmpty()
                                   ? statement && record->input.fields().obligationId == loan
                                   : loans.contains(loan);
                    });
                });
            QList<const MortgagePlanningPiece*> overlapping;
            for (const MortgagePlanningPiece* pooledPiece : escrow) {
                if (pooledPiece->period().overlaps(cover)) {
                    overlapping.append(pooledPiece);
                }
            }
            const bool included =
                !pooled || (!escrowMatched && overlapping.isEmpty()) ||
                (amount != nullptr &&
                 amount->paymentFunding() == domain::MortgagePaymentFunding::direct) ||
                (piece.confirmationId && used.contains(*piece.confirmationId));

            std::optional<std::int64_t> allocated = piece.allocatedMinor;
            if (confirmation != nullptr && record != nullptr &&
                record->input.fields().annualRentalShares.contains(confirmation->amount.key())) {
                allocated.reset();
                const auto recordBases = bases.value(record->id);
                const auto basis = recordBases.constFind(confirmation->amount.key());
                if (basis != recordBases.constEnd()) {
                    allocated = basis->allocatedMinor;
                }
            }

            MortgagePlanningPiece::Fields fields =
                groupFields(key, MortgagePlanningPieceKind::reconciledCost, days);
            fields.amountMinor = piece.amountMinor;
            fields.allocatedMinor = allocated;
            fields.sourceRevisions.insert(piece.sourceId, piece.sourceRevision);
            fields.includedInTotal = included;
            if (piece.confirmationId) {
                fields.confirmationIds.append(*piece.confirmationId);
            }
            fields.loanIds = confirmation != nullptr   ? confirmation->amount.escrowLoanIds()
                             : recordAmount != nullptr ? recordAmount->escrowLoanIds()
                                                       : QList<DomainId>{};
            if (!included && confirmation != nullptr) {
                const bool unassigned =
                    !loans.isEmpty() &&
                    std::ranges::any_of(overlapping, [&](const MortgagePlanningPiece* pooledPiece) {
                        return std::ranges::any_of(
                            pooledPiece->loanIds(),
                            [&](const DomainId& loan) { return !loans.contains(loan); });
                    });
                if (unassigned) {
                    fields.issues.append(
                        MortgagePlanningIssue(GroupCode::unassignedBreakdown, {piece.sourceId}));
                }
                if (piece.amountMinor) {
                    QList<std::optional<std::int64_t>> amounts;
                    for (const MortgagePlanningPiece* pooledPiece : overlapping) {
                        amounts.append(pooledPiece->amountMinor());
                    }
                    if (*piece.amountMinor > support::sum(amounts).value_or(0)) {
                        fields.issues.append(
                            MortgagePlanningIssue(GroupCode::partialBreakdown, {piece.sourceId}));
                    }
                }
            }
            pieces.append(MortgagePlanningPiece(std::move(fields)));
        }

        if (group.pieces.isEmpty() && !group.reportingMinor) {
            QList<MortgageReportingPeriod> current;
            for (const MortgageReportingEstimate& estimate : group.estimates) {
                if (estimate.basisCurrent() && period.containsPeriod(estimate.period())) {
                    current.append(estimate.period());
                }
            }
            const auto plannedInterest = [&](const MortgagePlanningPiece& planned) {
                return key.category() == MortgageCostCategory::interest &&
                       planned.kind() == MortgagePlanningPieceKind::reviewedCategoryEstimate &&
                       planned.propertyId() == key.propertyId() &&
                       planned.currencyCode() == key.currencyCode() &&
                       planned.loanIds().contains(key.obligationId());
            };
            if (!support::covers(current, period) &&
                !std::ranges::any_of(output, plannedInterest) &&
                !std::ranges::any_of(pieces, plannedInterest) && (!pooled || escrow.isEmpty())) {
                QList<DomainId> sourceIds;
                for (const MortgageReportingIssue& issue : group.issues) {
                    sourceIds.append(issue.sourceIds());
                }
                MortgagePlanningPiece::Fields fields =
                    groupFields(key, MortgagePlanningPieceKind::reconciledCost, period);
                fields.issues.append(
                    MortgagePlanningIssue(GroupCode::partialAttribution, sourceIds));
                pieces.append(MortgagePlanningPiece(std::move(fields)));
            }
        }

        for (const MortgageReportingEstimate& estimate : group.estimates) {
            if (!estimate.period().overlaps(period)) {
                continue;
            }
            const bool actual =
                std::ranges::any_of(group.pieces, [&](const MortgageReportingPiece& piece) {
                    return groupPieceDays(piece).overlaps(estimate.period());
                });
            const bool escrowStands =
                pooled &&
                std::ranges::any_of(escrow, [&](const MortgagePlanningPiece* pooledPiece) {
                    return pooledPiece->period().overlaps(estimate.period());
                });
            MortgagePlanningPiece::Fields fields = groupFields(
                key, MortgagePlanningPieceKind::reviewedCategoryEstimate, estimate.period());
            if (estimate.basisCurrent()) {
                fields.amountMinor = estimate.amountMinor();
            }
            fields.allocatedMinor = estimate.allocatedMinor();
            fields.sourceRevisions.insert(estimate.sourceId(), estimate.sourceRevision());
            fields.includedInTotal = !actual && !escrowStands;
            if (!period.containsPeriod(estimate.period())) {
                fields.issues.append(
                    MortgagePlanningIssue(GroupCode::partialAttribution, {estimate.sourceId()}));
            }
            pieces.append(MortgagePlanningPiece(std::move(fields)));
        }
    }
    return pieces;
}

}  // namespace

std::expected<QList<MortgagePlanningPiece>, QString> MortgageReportingGroupPlanning::apply(
    const MortgageReportingResult& reporting, const QList<domain::MortgageRecord>& records,
    const QList<domain::MortgageConfirmationRecord>& eligibleConfirmations,
    const QList<MortgagePlanningPiece>& pooledEstimates,
    const QSet<domain::DomainId>& usedConfirmationIds,
    const MortgagePlanningRentalUseBases& rentalUseBases,
    const QList<MortgagePlanningPiece>& output) {
    try {
        return groupPlan(reporting, records, eligibleConfirmations, pooledEstimates,
                         usedConfirmationIds, rentalUseBases, output);
    } catch (const std::invalid_argument&) {
        return std::unexpected(QStringLiteral("mortgage_reporting_invalid_period"));
    }
}

}  // namespace corvel::engine
