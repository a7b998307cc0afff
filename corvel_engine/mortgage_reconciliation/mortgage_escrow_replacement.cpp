#include "corvel_engine/mortgage_reconciliation/mortgage_escrow_replacement.h"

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
using domain::MortgageObligationKind;
using domain::MortgageObligationRecord;
using domain::MortgageRecord;

struct EscrowReplacementError {
    QString code;
};

// An eligible confirmation with the property of its record.
struct EscrowConfirmation {
    const MortgageConfirmationRecord* confirmation;
    DomainId propertyId;
    QString currencyCode;
    MortgageReportingPeriod coverage;
};

struct EscrowGroup {
    QList<EscrowConfirmation> members;
};

struct EscrowReplacementWindow {
    DomainId propertyId;
    QString currencyCode;
    MortgageReportingPeriod period;
    QList<DomainId> loanIds;
    QList<const MortgageConfirmationRecord*> confirmations;
};

MortgageReportingPeriod escrowCoverage(const domain::MortgageCategoryAmount& amount) {
    try {
        return support::coverage(amount);
    } catch (const std::invalid_argument&) {
        throw EscrowReplacementError{QStringLiteral("mortgage_reporting_invalid_period")};
    }
}

bool escrowSharesLoan(const QList<DomainId>& left, const QList<DomainId>& right) {
    return std::ranges::any_of(left, [&](const DomainId& id) { return right.contains(id); });
}

bool escrowSameScope(const MortgagePlanningPiece& piece, const EscrowReplacementWindow& window) {
    return piece.propertyId() == window.propertyId && piece.currencyCode() == window.currencyCode;
}

QList<DomainId> escrowSourceIds(const MortgagePlanningPiece& piece) {
    return piece.sourceRevisions().keys();
}

// Whether the confirmations of one category tile every obligation of that category the
// window touches.
bool escrowCategoryCovered(const QList<EscrowConfirmation>& cluster,
                           const EscrowReplacementWindow& window, MortgageCostCategory category,
                           MortgageObligationKind kind,
                           const QList<MortgageObligationRecord>& obligations) {
    QList<const EscrowConfirmation*> held;
    for (const EscrowConfirmation& member : cluster) {
        if (member.confirmation->amount.category() == category) {
            held.append(&member);
        }
    }
    if (held.isEmpty()) {
        return false;
    }
    for (const MortgageObligationRecord& obligation : obligations) {
        if (obligation.propertyId != window.propertyId ||
            obligation.currencyCode != window.currencyCode || obligation.kind != kind) {
            continue;
        }
        const bool named = std::ranges::any_of(held, [&](const EscrowConfirmation* member) {
            return member->confirmation->amount.obligationId() == obligation.id;
        });
        if (obligation.archivedAt && !named) {
            continue;
        }
        std::optional<MortgageReportingPeriod> obligationCoverage;
        if (obligation.coverageStart && obligation.coverageEnd) {
            if (*obligation.coverageEnd < *obligation.coverageStart) {
                throw EscrowReplacementError{QStringLiteral("mortgage_reporting_invalid_period")};
            }
            obligationCoverage.emplace(*obligation.coverageStart, *obligation.coverageEnd);
            if (!obligationCoverage->overlaps(window.period)) {
                continue;
            }
        }
        MortgageReportingPeriod target = window.period;
        if (obligation.coverageReviewed && obligationCoverage) {
            target = MortgageReportingPeriod(
                std::max(window.period.start(), obligationCoverage->start()),
                std::min(window.period.end(), obligationCoverage->end()));
        }
        QList<MortgageReportingPeriod> tiles;
        for (const EscrowConfirmation* member : held) {
            if (member->confirmation->amount.obligationId() == obligation.id) {
                tiles.append(member->coverage);
            }
        }
        if (!support::covers(tiles, target)) {
            return false;
        }
    }
    return true;
}

MortgageEscrowReplacementOutcome escrowReplace(
    const MortgageReportingPeriod& period, const QList<MortgageRecord>& records,
    const QList<MortgageObligationRecord>& obligations,
    const QList<MortgageConfirmationRecord>& confirmations,
    const QList<MortgagePlanningPiece>& pooled, const QSet<DomainId>& ambiguous) {
    QHash<DomainId, const MortgageRecord*> recordsById;
    for (const MortgageRecord& record : records) {
        recordsById.insert(record.id, &record);
    }
    QHash<DomainId, const MortgageObligationRecord*> obligationsById;
    for (const MortgageObligationRecord& obligation : obligations) {
        obligationsById.insert(obligation.id, &obligation);
    }

    MortgageEscrowReplacementOutcome outcome;
    QList<QString> groupKeys;
    QHash<QString, EscrowGroup> groups;
    for (const MortgageConfirmationRecord& confirmation : confirmations) {
        const domain::MortgageCategoryAmount& amount = confirmation.amount;
        if (!confirmation.isCurrent) {
            continue;
        }
        const MortgageRecord* record = recordsById.value(confirmation.recordId);
        if (record == nullptr || !record->sourceAvailable ||
            record->state != domain::MortgageRecordState::active ||
            record->revision != confirmation.sourceRevision) {
            continue;
        }
        const MortgageObligationRecord* obligation = obligationsById.value(amount.obligationId());
        if (obligation == nullptr) {
            continue;
        }
        const auto propertyId = record->input.singlePropertyId();
        if (!propertyId) {
            throw EscrowReplacementError{QStringLiteral("mortgage_property_projection_required")};
        }
        const QString& currencyCode = record->input.fields().currencyCode;
        if (obligation->propertyId != *propertyId || obligation->currencyCode != currencyCode) {
            continue;
        }
        if ((amount.category() != MortgageCostCategory::propertyTax &&
             amount.category() != MortgageCostCategory::propertyInsurance) ||
            !amount.amountMinor()) {
            continue;
        }
        if (amount.evidence() != domain::MortgageAmountEvidence::appliedPayment &&
            amount.evidence() != domain::MortgageAmountEvidence::reportedCost) {
            continue;
        }
        outcome.eligibleConfirmations.append(confirmation);

        const QList<DomainId>& loans = amount.escrowLoanIds();
        const bool loansValid = std::ranges::all_of(loans, [&](const DomainId& loanId) {
            const MortgageObligationRecord* loan = obligationsById.value(loanId);
            return loan != nullptr && loan->kind == MortgageObligationKind::loan &&
                   loan->propertyId == *propertyId && loan->currencyCode == currencyCode;
        });
        if (loans.isEmpty() || !amount.escrowCoverageCompleteReviewed() || !loansValid) {
            continue;
        }
        QStringList loanTexts;
        for (const DomainId& loanId : loans) {
            loanTexts.append(loanId.text());
        }
        loanTexts.sort();
        const QString key = propertyId->text() + u':' + currencyCode + u':' + loanTexts.join(u',');
        if (!groups.contains(key)) {
            groupKeys.append(key);
        }
        groups[key].members.append(
            {&confirmation, *propertyId, currencyCode, escrowCoverage(amount)});
    }

    QList<EscrowReplacementWindow> replacements;
    for (const QString& key : groupKeys) {
        QList<EscrowConfirmation> members = groups.value(key).members;
        // Equal starts keep their input order, so the planning reads the same on every run.
        std::ranges::stable_sort(members, {}, [](const EscrowConfirmation& member) {
            return member.confirmation->amount.coverageStart();
        });
        QList<QList<EscrowConfirmation>> clusters;
        for (const EscrowConfirmation& member : members) {
            const bool joins =
                !clusters.isEmpty() &&
                std::ranges::any_of(clusters.last(), [&](const EscrowConfirmation& other) {
                    return other.coverage.overlaps(member.coverage);
                });
            if (joins) {
                clusters.last().append(member);
            } else {
                clusters.append({member});
            }
        }
        for (const QList<EscrowConfirmation>& cluster : clusters) {
            domain::LocalDate start = cluster.first().coverage.start();
            domain::LocalDate end = cluster.first().coverage.end();
            for (const EscrowConfirmation& member : cluster) {
                start = std::min(start, member.coverage.start());
                end = std::max(end, member.coverage.end());
            }
            EscrowReplacementWindow window{cluster.first().propertyId,
                                           cluster.first().currencyCode,
                                           MortgageReportingPeriod(start, end),
                                           cluster.first().confirmation->amount.escrowLoanIds(),
                                           {}};
            if (!period.contains(start) || !period.contains(end)) {
                continue;
            }
            const bool foreignLoan =
                std::ranges::any_of(pooled, [&](const MortgagePlanningPiece& piece) {
                    return escrowSameScope(piece, window) &&
                           window.period.containsPeriod(piece.period()) &&
                           std::ranges::any_of(piece.loanIds(), [&](const DomainId& loanId) {
                               return !window.loanIds.contains(loanId);
                           });
                });
            if (foreignLoan ||
                !escrowCategoryCovered(cluster, window, MortgageCostCategory::propertyTax,
                                       MortgageObligationKind::propertyTax, obligations) ||
                !escrowCategoryCovered(cluster, window, MortgageCostCategory::propertyInsurance,
                                       MortgageObligationKind::propertyInsurance, obligations)) {
                continue;
            }
            for (const EscrowConfirmation& member : cluster) {
                window.confirmations.append(member.confirmation);
            }
            replacements.append(window);
        }
    }

    QList<bool> conflicting(replacements.size(), false);
    for (qsizetype first = 0; first < replacements.size(); ++first) {
        for (qsizetype second = first + 1; second < replacements.size(); ++second) {
            const EscrowReplacementWindow& a = replacements[first];
            const EscrowReplacementWindow& b = replacements[second];
            if (a.propertyId == b.propertyId && a.currencyCode == b.currencyCode &&
                a.period.overlaps(b.period) && escrowSharesLoan(a.loanIds, b.loanIds)) {
                conflicting[first] = true;
                conflicting[second] = true;
            }
        }
    }

    // Pieces are told apart by position: only the pieces a replacement takes over stop
    // counting, so a record's other pooled pieces outside the window keep counting.
    QList<bool> consumed(pooled.size(), false);
    for (qsizetype index = 0; index < replacements.size(); ++index) {
        if (conflicting[index]) {
            continue;
        }
        const EscrowReplacementWindow& replacement = replacements[index];
        QList<qsizetype> taken;
        bool ambiguousSource = false;
        for (qsizetype pieceIndex = 0; pieceIndex < pooled.size(); ++pieceIndex) {
            const MortgagePlanningPiece& piece = pooled[pieceIndex];
            if (escrowSameScope(piece, replacement) &&
                escrowSharesLoan(piece.loanIds(), replacement.loanIds) &&
                replacement.period.containsPeriod(piece.period())) {
                taken.append(pieceIndex);
                ambiguousSource =
                    ambiguousSource ||
                    std::ranges::any_of(escrowSourceIds(piece),
                                        [&](const DomainId& id) { return ambiguous.contains(id); });
            }
        }
        if (ambiguousSource) {
            continue;
        }
        for (const qsizetype pieceIndex : taken) {
            consumed[pieceIndex] = true;
            for (const DomainId& id : escrowSourceIds(pooled[pieceIndex])) {
                outcome.replacedRecordIds.insert(id);
            }
        }
        for (const MortgageConfirmationRecord* confirmation : replacement.confirmations) {
            outcome.usedConfirmationIds.insert(confirmation->id);
        }
    }

    for (qsizetype pieceIndex = 0; pieceIndex < pooled.size(); ++pieceIndex) {
        const MortgagePlanningPiece& piece = pooled[pieceIndex];
        MortgagePlanningPiece::Fields fields = piece.fields();
        fields.includedInTotal = !consumed[pieceIndex];
        fields.confirmationIds.clear();
        bool conflicted = false;
        for (qsizetype index = 0; index < replacements.size(); ++index) {
            const EscrowReplacementWindow& replacement = replacements[index];
            if (!escrowSameScope(piece, replacement) ||
                !escrowSharesLoan(piece.loanIds(), replacement.loanIds)) {
                continue;
            }
            if (conflicting[index]) {
                conflicted = conflicted || replacement.period.overlaps(piece.period());
            } else if (replacement.period.containsPeriod(piece.period())) {
                for (const MortgageConfirmationRecord* confirmation : replacement.confirmations) {
                    fields.confirmationIds.append(confirmation->id);
                }
            }
        }
        const QList<DomainId> sourceIds = escrowSourceIds(piece);
        if (std::ranges::any_of(sourceIds,
                                [&](const DomainId& id) { return ambiguous.contains(id); })) {
            fields.issues.append(
                MortgagePlanningIssue(MortgagePlanningIssueCode::ambiguousContribution, sourceIds));
        }
        if (conflicted) {
            fields.issues.append(
                MortgagePlanningIssue(MortgagePlanningIssueCode::conflictingCoverage, sourceIds));
        }
        outcome.pooledEstimates.append(MortgagePlanningPiece(std::move(fields)));
    }
    return outcome;
}

}  // namespace

std::expected<MortgageEscrowReplacementOutcome, QString> MortgageEscrowReplacement::apply(
    const MortgageReportingPeriod& period, const QList<domain::MortgageRecord>& records,
    const QList<domain::MortgageObligationRecord>& obligations,
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const QList<MortgagePlanningPiece>& pooledEstimates,
    const QSet<domain::DomainId>& ambiguousRecordIds) {
    try {
        return escrowReplace(period, records, obligations, confirmations, pooledEstimates,
                             ambiguousRecordIds);
    } catch (const EscrowReplacementError& error) {
        return std::unexpected(error.code);
    }
}

}  // namespace corvel::engine
