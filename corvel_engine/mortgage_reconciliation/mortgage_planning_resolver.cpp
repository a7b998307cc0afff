#include "corvel_engine/mortgage_reconciliation/mortgage_planning_resolver.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_escrow_replacement.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_group_planning.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <utility>

namespace corvel::engine {

namespace {

using domain::DomainId;
using domain::LocalDate;
using domain::MortgageRecord;
using PlanResCode = MortgagePlanningIssueCode;
using PlanResKind = MortgagePlanningPieceKind;

struct PlanResError {
    QString code;
};

// One dated escrow and principal amount of a statement; amounts are absent when unknown.
struct PlanResSlot {
    std::optional<LocalDate> date;
    std::optional<std::int64_t> escrowMinor;
    std::optional<std::int64_t> principalMinor;
};

// Record ids seen under a "property:currency:obligation:yyyy-mm" key, each once.
using PlanResMonthIndex = QHash<QString, QSet<DomainId>>;

QString planResMonthKey(const DomainId& propertyId, const QString& currencyCode,
                        const DomainId& obligationId, const LocalDate& date) {
    return propertyId.text() + u':' + currencyCode + u':' + obligationId.text() + u':' +
           date.text().left(7);
}

// The applied payments of a statement grouped by day, ascending. The sums are exact: a day
// whose amounts do not fit in 64 bits has an unknown amount instead of a wrapped one.
QList<PlanResSlot> planResPaymentSlots(const QList<domain::MortgagePaymentDetail>& details) {
    QMap<LocalDate,
         std::pair<QList<std::optional<std::int64_t>>, QList<std::optional<std::int64_t>>>>
        byDay;
    for (const domain::MortgagePaymentDetail& detail : details) {
        auto& [escrow, principal] = byDay[detail.paymentDate];
        escrow.append(detail.escrowMinor);
        principal.append(detail.principalMinor);
    }
    QList<PlanResSlot> planned;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        planned.append({it.key(), mortgage_planning_support::sum(it.value().first),
                        mortgage_planning_support::sum(it.value().second)});
    }
    return planned;
}

std::optional<std::int64_t> planResBasisAllocation(const MortgagePlanningRentalUseBases& bases,
                                                   const DomainId& recordId,
                                                   const QString& componentKey) {
    const auto recordBases = bases.constFind(recordId);
    if (recordBases == bases.cend()) {
        return std::nullopt;
    }
    const auto basis = recordBases->constFind(componentKey);
    if (basis == recordBases->cend()) {
        return std::nullopt;
    }
    return basis->allocatedMinor;
}

class PlanResStatements {
public:
    PlanResStatements(const MortgageReportingResult& reporting,
                      const MortgagePlanningRentalUseBases& bases)
        : reporting_(reporting), bases_(bases) {}

    // Fills the pooled escrow estimates and appends the statements' interest and principal.
    void plan(const QList<MortgageRecord>& records, QList<MortgagePlanningPiece>& output) {
        for (const MortgageRecord& record : records) {
            const domain::MortgageRecordInputFields& fields = record.input.fields();
            if (record.state != domain::MortgageRecordState::active ||
                fields.kind != domain::MortgageRecordKind::monthlyStatement ||
                !fields.obligationId) {
                continue;
            }
            const bool applied =
                fields.amountEvidence == domain::MortgageAmountEvidence::appliedPayment;
            const bool due = fields.amountEvidence == domain::MortgageAmountEvidence::amountDue;
            const bool monthly =
                fields.costMonth.has_value() &&
                fields.amountEvidence != domain::MortgageAmountEvidence::yearToDate;
            if (!applied && !due && !monthly) {
                continue;
            }
            QList<PlanResSlot> planned;
            if (!monthly && applied && !fields.paymentDetails.isEmpty()) {
                planned = planResPaymentSlots(fields.paymentDetails);
            } else {
                std::optional<LocalDate> date = fields.costMonth;
                if (!date) {
                    date = applied ? fields.paymentDate
                                   : std::optional(fields.dueDate.value_or(fields.statementDate));
                }
                planned.append({date, fields.escrowMinor, fields.principalMinor});
            }
            for (const PlanResSlot& slot : planned) {
                if (slot.date && reporting_.period().contains(*slot.date)) {
                    planSlot(record, slot, due, monthly, output);
                }
            }
        }
    }

    const QList<MortgagePlanningPiece>& pooledEstimates() const { return pooled_; }

    // Payments of one loan in one month are ambiguous when one of the statements is dated by a
    // due date or a cost month; two statements of one statement month always are.
    QSet<DomainId> ambiguousRecordIds(const QList<MortgageRecord>& records) const {
        QHash<DomainId, const MortgageRecord*> recordsById;
        for (const MortgageRecord& record : records) {
            recordsById.insert(record.id, &record);
        }
        QSet<DomainId> ambiguous;
        for (const QSet<DomainId>& ids : paymentMonths_) {
            const bool dated = std::ranges::any_of(ids, [&](const DomainId& id) {
                const MortgageRecord* record = recordsById.value(id);
                return record != nullptr &&
                       (record->input.fields().dueDate || record->input.fields().costMonth);
            });
            if (ids.size() >= 2 && dated) {
                ambiguous.unite(ids);
            }
        }
        for (const QSet<DomainId>& ids : statementMonths_) {
            if (ids.size() >= 2) {
                ambiguous.unite(ids);
            }
        }
        return ambiguous;
    }

private:
    void planSlot(const MortgageRecord& record, const PlanResSlot& slot, bool due, bool monthly,
                  QList<MortgagePlanningPiece>& output) {
        const domain::MortgageRecordInputFields& fields = record.input.fields();
        const DomainId& loanId = *fields.obligationId;
        const LocalDate& date = *slot.date;
        const MortgageReportingPeriod day(date, date);

        // Given to both the escrow and the interest piece, so an unavailable source marks both.
        QList<MortgagePlanningIssue> shared;
        if (!record.sourceAvailable) {
            shared.append(MortgagePlanningIssue(PlanResCode::invalidatedSource, {record.id}));
        }
        if (due && !monthly) {
            shared.append(MortgagePlanningIssue(PlanResCode::amountDueNotApplied, {record.id}));
        }
        const auto propertyId = record.input.singlePropertyId();
        if (!propertyId) {
            throw PlanResError{QStringLiteral("mortgage_property_projection_required")};
        }
        statementMonths_[planResMonthKey(*propertyId, fields.currencyCode, loanId,
                                         fields.statementDate)]
            .insert(record.id);
        paymentMonths_[planResMonthKey(*propertyId, fields.currencyCode, loanId, date)].insert(
            record.id);

        const auto piece = [&](PlanResKind kind) {
            return MortgagePlanningPiece::Fields{
                .propertyId = *propertyId,
                .currencyCode = fields.currencyCode,
                .kind = kind,
                .amountMinor = std::nullopt,
                .allocatedMinor = std::nullopt,
                .sourceRevisions = {{record.id, record.revision}},
                .period = day,
                .loanIds = {loanId},
            };
        };

        MortgagePlanningPiece::Fields escrow = piece(PlanResKind::pooledEscrowEstimate);
        if (record.sourceAvailable) {
            escrow.amountMinor = slot.escrowMinor;
        }
        if (slot.escrowMinor == 0) {
            escrow.allocatedMinor = 0;
        } else if (slot.escrowMinor == fields.escrowMinor) {
            // The reviewed basis speaks of the statement's whole escrow, so it only fits a slot
            // that carries all of it.
            escrow.allocatedMinor =
                planResBasisAllocation(bases_, record.id, QStringLiteral("monthly.escrow"));
        }
        escrow.issues = shared;
        pooled_.append(MortgagePlanningPiece(std::move(escrow)));

        if (due || monthly) {
            MortgagePlanningPiece::Fields interest = piece(PlanResKind::reviewedCategoryEstimate);
            interest.amountMinor = fields.interestMinor;
            interest.allocatedMinor =
                planResBasisAllocation(bases_, record.id, QStringLiteral("monthly.interest"));
            interest.issues = shared;
            // A confirmed interest figure of the loan covering the day counts instead.
            bool confirmed = false;
            for (const MortgageReportingGroup& group : reporting_.groups()) {
                if (group.key.propertyId() != *propertyId ||
                    group.key.currencyCode() != fields.currencyCode ||
                    group.key.obligationId() != loanId ||
                    group.key.category() != domain::MortgageCostCategory::interest) {
                    continue;
                }
                for (const MortgageReportingPiece& reported : group.pieces) {
                    if (reported.kind == MortgageReportingPieceKind::actualPayment ||
                        !reported.period || !reported.period->contains(date)) {
                        continue;
                    }
                    confirmed = true;
                    if (reported.confirmationId) {
                        interest.confirmationIds.append(*reported.confirmationId);
                    }
                }
            }
            interest.includedInTotal = !confirmed;
            output.append(MortgagePlanningPiece(std::move(interest)));
        }

        if (fields.includePrincipalInEstimates) {
            MortgagePlanningPiece::Fields principal = piece(PlanResKind::principalPlanning);
            principal.amountMinor = slot.principalMinor;
            if (!slot.principalMinor) {
                principal.issues.append(
                    MortgagePlanningIssue(PlanResCode::unknownPrincipal, {record.id}));
            }
            output.append(MortgagePlanningPiece(std::move(principal)));
        }
    }

    const MortgageReportingResult& reporting_;
    const MortgagePlanningRentalUseBases& bases_;
    QList<MortgagePlanningPiece> pooled_;
    PlanResMonthIndex statementMonths_;
    PlanResMonthIndex paymentMonths_;
};

bool planResCandidateMatches(const MortgageLegacyExpenseCandidate& candidate,
                             const MortgagePlanningPiece& piece,
                             const MortgageReportingResult& reporting) {
    const domain::ExpenseRecord& expense = candidate.expense();
    if (!candidate.propertyIds().contains(piece.propertyId()) ||
        expense.originalCurrencyCode != piece.currencyCode() ||
        !candidate.overlapsPeriod(piece.period()) || expense.archivedAt ||
        expense.reviewState == domain::ExpenseReviewState::rejected) {
        return false;
    }
    if (isEscrowKind(piece.kind())) {
        return candidate.matchesCategory(domain::MortgageCostCategory::propertyTax) ||
               candidate.matchesCategory(domain::MortgageCostCategory::mortgageInsurance) ||
               candidate.matchesCategory(domain::MortgageCostCategory::propertyInsurance);
    }
    if (piece.category()) {
        return candidate.matchesCategory(*piece.category());
    }
    // A statement's interest has no category of its own: it takes the one of the reporting
    // group its statement feeds.
    const QMap<DomainId, std::int64_t>& sources = piece.sourceRevisions();
    return std::ranges::any_of(reporting.groups(), [&](const MortgageReportingGroup& group) {
        return group.key.propertyId() == piece.propertyId() &&
               group.key.currencyCode() == piece.currencyCode() &&
               candidate.matchesKey(group.key) &&
               (std::ranges::any_of(group.pieces,
                                    [&](const MortgageReportingPiece& reported) {
                                        return sources.contains(reported.sourceId);
                                    }) ||
                std::ranges::any_of(group.estimates, [&](const MortgageReportingEstimate& e) {
                    return sources.contains(e.sourceId());
                }));
    });
}

// The piece, or a copy flagged because an expense entered the ordinary way counts it too.
MortgagePlanningPiece planResLegacyChecked(const MortgagePlanningPiece& piece,
                                           const QList<MortgageLegacyExpenseCandidate>& candidates,
                                           const MortgageReportingResult& reporting) {
    if (!piece.includedInTotal() || piece.kind() == PlanResKind::principalPlanning) {
        return piece;
    }
    QList<DomainId> expenseIds;
    for (const MortgageLegacyExpenseCandidate& candidate : candidates) {
        if (planResCandidateMatches(candidate, piece, reporting)) {
            expenseIds.append(candidate.expense().id);
        }
    }
    if (expenseIds.isEmpty()) {
        return piece;
    }
    QList<MortgagePlanningIssue> issues = piece.issues();
    issues.append(MortgagePlanningIssue(PlanResCode::legacyOverlap,
                                        piece.sourceRevisions().keys() + expenseIds));
    return piece.withInclusion(piece.includedInTotal(), std::move(issues));
}

std::expected<MortgagePlanningResult, QString> planResResolve(
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const QList<MortgageLegacyExpenseCandidate>& legacyCandidates,
    const QList<domain::MortgageObligationRecord>& obligations,
    const QList<MortgageRecord>& records, const MortgageReportingResult& reporting,
    const MortgagePlanningRentalUseBases& rentalUseBases,
    const MortgageAnnualShareAllocations& annualShareAllocations) {
    const MortgageReportingPeriod& period = reporting.period();
    QList<MortgagePlanningPiece> output;
    PlanResStatements statements(reporting, rentalUseBases);
    statements.plan(records, output);
    const QList<MortgagePlanningPiece>& pooled = statements.pooledEstimates();
    const QSet<DomainId> ambiguous = statements.ambiguousRecordIds(records);

    const auto replacement = MortgageEscrowReplacement::apply(period, records, obligations,
                                                              confirmations, pooled, ambiguous);
    if (!replacement) {
        return std::unexpected(replacement.error());
    }
    output.append(replacement->pooledEstimates);

    const auto groups = MortgageReportingGroupPlanning::apply(
        reporting, records, replacement->eligibleConfirmations, pooled,
        replacement->usedConfirmationIds, rentalUseBases, output);
    if (!groups) {
        return std::unexpected(groups.error());
    }
    output.append(*groups);

    const auto yearly =
        MortgageYearlyPlanning::apply(confirmations, ambiguous, annualShareAllocations, obligations,
                                      period, output, pooled, records, rentalUseBases);
    if (!yearly) {
        return std::unexpected(yearly.error());
    }

    QList<MortgagePlanningPiece> pieces;
    pieces.reserve(yearly->size());
    for (const MortgagePlanningPiece& piece : *yearly) {
        pieces.append(planResLegacyChecked(piece, legacyCandidates, reporting));
    }
    return MortgagePlanningResult(period, std::move(pieces), reporting);
}

}  // namespace

std::expected<MortgagePlanningResult, QString> MortgagePlanningResolver::resolve(
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const QList<MortgageLegacyExpenseCandidate>& legacyCandidates,
    const QList<domain::MortgageObligationRecord>& obligations,
    const QList<domain::MortgageRecord>& records, const MortgageReportingResult& reporting,
    const MortgagePlanningRentalUseBases& rentalUseBases,
    const MortgageAnnualShareAllocations& annualShareAllocations) const {
    try {
        return planResResolve(confirmations, legacyCandidates, obligations, records, reporting,
                              rentalUseBases, annualShareAllocations);
    } catch (const PlanResError& error) {
        return std::unexpected(error.code);
    }
}

}  // namespace corvel::engine
