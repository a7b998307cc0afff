#include "corvel_engine/mortgage_reconciliation/mortgage_yearly_planning.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_support.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_premium_schedule.h"

#include "corvel_engine/rounding/money_rounding.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/exact_ratio.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include "corvel_base/json/json.h"
#include "corvel_base/numbers/big_integer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvel::engine {

namespace {

using YearlyIssue = MortgagePlanningIssueCode;

// Thrown inside the planning only; apply turns it into its error result.
struct YearlyPlanningError {
    QString code;
};

struct YearlyItem {
    const domain::MortgageRecord* record;
    const domain::MortgageConfirmationRecord* confirmation;
    MortgagePremiumSchedule schedule;
    QString scope;

    const domain::MortgageCategoryAmount& amount() const { return confirmation->amount; }
    const domain::DomainId& propertyId() const { return *record->input.fields().propertyId; }
    const QString& currencyCode() const { return record->input.fields().currencyCode; }
    const MortgagePremiumMonth* premiumMonth(const domain::LocalDate& month) const {
        for (const MortgagePremiumMonth& candidate : schedule.months()) {
            if (candidate.month() == month) {
                return &candidate;
            }
        }
        return nullptr;
    }
};

QString yearlyScope(const domain::MortgageRecordInput& input) {
    const auto propertyId = input.singlePropertyId();
    if (!propertyId) {
        throw YearlyPlanningError{QStringLiteral("mortgage_property_projection_required")};
    }
    return propertyId->text() + u':' + input.fields().currencyCode;
}

QString yearlyPieceScope(const MortgagePlanningPiece& piece) {
    return piece.propertyId().text() + u':' + piece.currencyCode();
}

MortgageReportingPeriod yearlyPeriod(const domain::LocalDate& start, const domain::LocalDate& end) {
    if (end < start) {
        throw YearlyPlanningError{QStringLiteral("mortgage_reporting_invalid_period")};
    }
    return MortgageReportingPeriod(start, end);
}

MortgageReportingPeriod yearlyCoverage(const YearlyItem& item) {
    return yearlyPeriod(item.amount().coverageStart(), item.amount().coverageEnd());
}

MortgageReportingPeriod yearlyMonth(const domain::LocalDate& month) {
    const domain::LocalDate first =
        *domain::LocalDate::parse(month.text().left(7) + QStringLiteral("-01"));
    const int year = month.text().left(4).toInt();
    const int monthNumber = month.text().mid(5, 2).toInt();
    if (monthNumber == 12) {
        return MortgageReportingPeriod(
            first,
            *domain::LocalDate::parse(QStringLiteral("%1-12-31").arg(year, 4, 10, QChar(u'0'))));
    }
    const domain::LocalDate next =
        *domain::LocalDate::parse(QStringLiteral("%1-%2-01")
                                      .arg(year, 4, 10, QChar(u'0'))
                                      .arg(monthNumber + 1, 2, 10, QChar(u'0')));
    return MortgageReportingPeriod(first, mortgage_period_set::dayBefore(next));
}

bool yearlySameMonth(const domain::LocalDate& date, const domain::LocalDate& month) {
    return date.text().left(7) == month.text().left(7);
}

// Overlaps are allowed; only a gap or a short end leaves the target uncovered.
bool yearlyTolerantCovers(QList<MortgageReportingPeriod> periods,
                          const MortgageReportingPeriod& target) {
    periods.removeIf(
        [&](const MortgageReportingPeriod& period) { return !period.overlaps(target); });
    std::stable_sort(periods.begin(), periods.end(),
                     [](const MortgageReportingPeriod& a, const MortgageReportingPeriod& b) {
                         return a.start() < b.start();
                     });
    domain::LocalDate cursor = target.start();
    for (const MortgageReportingPeriod& period : periods) {
        if (period.start() > cursor) {
            return false;
        }
        if (period.end() >= target.end()) {
            return true;
        }
        cursor = std::max(cursor, mortgage_period_set::dayAfter(period.end()));
    }
    return false;
}

std::optional<base::BigInteger> yearlyInteger(const QString& text) {
    try {
        return base::BigInteger(text.toStdString());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> yearlyAllocate(std::int64_t amount,
                                           const domain::MortgageRentalUseBasis* basis,
                                           const QString& currencyCode) {
    if (amount == 0) {
        return 0;
    }
    if (basis == nullptr) {
        return std::nullopt;
    }
    const auto currency = CurrencyCode::parse(currencyCode);
    const auto numerator = yearlyInteger(basis->ratioNumerator);
    const auto denominator = yearlyInteger(basis->ratioDenominator);
    if (!currency || !numerator || !denominator) {
        return std::nullopt;
    }
    const auto ratio = ExactRatio::create(*numerator, *denominator);
    const auto money = Money::fromMinorUnits(*currency, amount);
    if (!ratio || !money) {
        return std::nullopt;
    }
    const auto rounded =
        MoneyRounding::roundByExactRatio(CalculationVersionRegistry::moneyTypes(), *ratio, *money);
    if (!rounded) {
        return std::nullopt;
    }
    return rounded->rounded().minorUnits();
}

QList<domain::DomainId> yearlySourceIds(const QList<const MortgagePlanningPiece*>& pieces) {
    QList<domain::DomainId> ids;
    for (const MortgagePlanningPiece* piece : pieces) {
        ids.append(piece->sourceRevisions().keys());
    }
    return ids;
}

class YearlyPlanner {
public:
    YearlyPlanner(const QList<domain::MortgageConfirmationRecord>& confirmations,
                  const QSet<domain::DomainId>& ambiguousRecordIds,
                  const MortgageAnnualShareAllocations& annualShareAllocations,
                  const QList<domain::MortgageObligationRecord>& obligations,
                  const MortgageReportingPeriod& period,
                  const QList<MortgagePlanningPiece>& pooledEstimates,
                  const QList<domain::MortgageRecord>& records,
                  const MortgagePlanningRentalUseBases& rentalUseBases)
        : confirmations_(confirmations),
          ambiguousRecordIds_(ambiguousRecordIds),
          annualShareAllocations_(annualShareAllocations),
          obligations_(obligations),
          period_(period),
          pooledEstimates_(pooledEstimates),
          records_(records),
          rentalUseBases_(rentalUseBases),
          consumed_(pooledEstimates.size(), false) {}

    QList<MortgagePlanningPiece> run(const QList<MortgagePlanningPiece>& pieces) {
        collectScopes();
        if (yearlyScopes_.isEmpty()) {
            return pieces;
        }
        collectItems();
        if (items_.empty()) {
            return pieces;
        }
        handled_.assign(items_.size(), false);
        QList<domain::LocalDate> months;
        for (const YearlyItem& item : items_) {
            for (const MortgagePremiumMonth& month : item.schedule.months()) {
                months.append(month.month());
            }
        }
        std::sort(months.begin(), months.end());
        months.erase(std::unique(months.begin(), months.end()), months.end());
        for (const domain::LocalDate& month : months) {
            const MortgageReportingPeriod monthPeriod = yearlyMonth(month);
            if (monthPeriod.overlaps(period_)) {
                planMonth(month, monthPeriod);
            }
        }
        QList<MortgagePlanningPiece> output;
        for (const MortgagePlanningPiece& piece : pieces) {
            output.append(adjusted(piece));
        }
        output.append(newPieces_);
        return output;
    }

private:
    void collectScopes() {
        for (const domain::MortgageRecord& record : records_) {
            const auto& fields = record.input.fields();
            if (fields.kind != domain::MortgageRecordKind::annualDocument) {
                continue;
            }
            const bool reported = std::ranges::any_of(
                fields.categories, [](const domain::MortgageCategoryAmount& amount) {
                    return amount.evidence() == domain::MortgageAmountEvidence::reportedCost;
                });
            if (fields.annualEntryOrigin == domain::MortgageAnnualEntryOrigin::manualPremium ||
                !fields.annualRentalShares.isEmpty() || reported) {
                yearlyScopes_.insert(yearlyScope(record.input));
            }
        }
    }

    void collectItems() {
        QHash<domain::DomainId, const domain::MortgageRecord*> recordsById;
        for (const domain::MortgageRecord& record : records_) {
            recordsById.insert(record.id, &record);
        }
        QHash<domain::DomainId, const domain::MortgageObligationRecord*> obligationsById;
        for (const domain::MortgageObligationRecord& obligation : obligations_) {
            obligationsById.insert(obligation.id, &obligation);
        }
        for (const domain::MortgageConfirmationRecord& confirmation : confirmations_) {
            const domain::MortgageRecord* record = recordsById.value(confirmation.recordId);
            if (!confirmation.isCurrent || record == nullptr ||
                record->state != domain::MortgageRecordState::active || !record->sourceAvailable ||
                record->revision != confirmation.sourceRevision ||
                record->input.kind() != domain::MortgageRecordKind::annualDocument) {
                continue;
            }
            const QString scope = yearlyScope(record->input);
            const domain::MortgageCategoryAmount& amount = confirmation.amount;
            if (!yearlyScopes_.contains(scope) ||
                amount.category() == domain::MortgageCostCategory::interest) {
                continue;
            }
            const domain::MortgageObligationRecord* obligation =
                obligationsById.value(amount.obligationId());
            if (obligation == nullptr ||
                obligation->propertyId != record->input.fields().propertyId ||
                obligation->currencyCode != record->input.fields().currencyCode) {
                continue;
            }
            const QByteArray confirmedJson = base::writeCompactJson(amount.toJson());
            const bool recorded = std::ranges::any_of(
                record->input.fields().categories,
                [&](const domain::MortgageCategoryAmount& candidate) {
                    return candidate.key() == amount.key() &&
                           base::writeCompactJson(candidate.toJson()) == confirmedJson;
                });
            if (!recorded) {
                continue;
            }
            auto schedule = MortgagePremiumSchedule::forYearlyCost(amount);
            if (!schedule) {
                continue;
            }
            items_.push_back(YearlyItem{record, &confirmation, std::move(*schedule), scope});
        }
    }

    struct LoanGroup {
        QString key;
        QList<qsizetype> items;
    };

    void planMonth(const domain::LocalDate& month, const MortgageReportingPeriod& monthPeriod) {
        QList<qsizetype> monthItems;
        QList<QString> scopes;
        for (qsizetype index = 0; index < qsizetype(items_.size()); ++index) {
            if (items_[index].premiumMonth(month) != nullptr) {
                monthItems.append(index);
                if (!scopes.contains(items_[index].scope)) {
                    scopes.append(items_[index].scope);
                }
            }
        }
        for (const QString& scope : scopes) {
            QList<qsizetype> scopeItems;
            for (qsizetype index : monthItems) {
                if (items_[index].scope == scope) {
                    scopeItems.append(index);
                }
            }
            QList<qsizetype> pooled;
            for (qsizetype index = 0; index < pooledEstimates_.size(); ++index) {
                const MortgagePlanningPiece& estimate = pooledEstimates_[index];
                if (yearlyPieceScope(estimate) == scope &&
                    yearlySameMonth(estimate.period().start(), month)) {
                    pooled.append(index);
                }
            }
            QList<LoanGroup> groups;
            for (qsizetype index : scopeItems) {
                planItem(index, month, pooled, groups);
            }
            for (const LoanGroup& group : groups) {
                planGroup(group, groups, month, monthPeriod, scopeItems, pooled);
            }
        }
    }

    void planItem(qsizetype index, const domain::LocalDate& month, const QList<qsizetype>& pooled,
                  QList<LoanGroup>& groups) {
        const YearlyItem& item = items_[index];
        handled_[index] = true;
        const MortgageReportingPeriod coverage = yearlyCoverage(item);
        for (qsizetype other = 0; other < qsizetype(items_.size()); ++other) {
            const YearlyItem& candidate = items_[other];
            if (other != index && candidate.scope == item.scope &&
                candidate.amount().category() == item.amount().category() &&
                candidate.amount().obligationId() == item.amount().obligationId() &&
                yearlyCoverage(candidate).overlaps(coverage)) {
                project(item, month, true, YearlyIssue::conflictingCoverage, true);
                return;
            }
        }
        const MortgagePremiumMonth& premiumMonth = *item.premiumMonth(month);
        yearlyPeriod(premiumMonth.coverageStart(), premiumMonth.coverageEnd());
        if (!period_.contains(premiumMonth.coverageStart()) ||
            !period_.contains(premiumMonth.coverageEnd())) {
            project(item, month, true, YearlyIssue::partialAttribution, true);
            return;
        }
        const domain::MortgageCategoryAmount& amount = item.amount();
        const auto funding = amount.paymentFunding();
        if (funding == domain::MortgagePaymentFunding::direct ||
            (funding == domain::MortgagePaymentFunding::unknown && pooled.isEmpty())) {
            project(item, month);
            return;
        }
        if (funding == domain::MortgagePaymentFunding::escrow &&
            amount.escrowCoverageCompleteReviewed() && !amount.escrowLoanIds().isEmpty() &&
            std::ranges::all_of(amount.escrowLoanIds(), [&](const domain::DomainId& loanId) {
                return isLoanOf(loanId, item);
            })) {
            QList<domain::DomainId> loanIds = amount.escrowLoanIds();
            std::sort(loanIds.begin(), loanIds.end());
            QStringList texts;
            for (const domain::DomainId& loanId : loanIds) {
                texts.append(loanId.text());
            }
            const QString key = texts.join(u',');
            for (LoanGroup& group : groups) {
                if (group.key == key) {
                    group.items.append(index);
                    return;
                }
            }
            groups.append(LoanGroup{key, {index}});
            return;
        }
        project(item, month, false, YearlyIssue::unassignedBreakdown);
    }

    bool isLoanOf(const domain::DomainId& loanId, const YearlyItem& item) const {
        const domain::MortgageObligationRecord* found = nullptr;
        for (const domain::MortgageObligationRecord& obligation : obligations_) {
            if (obligation.id == loanId) {
                found = &obligation;
            }
        }
        return found != nullptr && found->kind == domain::MortgageObligationKind::loan &&
               found->propertyId == item.record->input.fields().propertyId &&
               found->currencyCode == item.currencyCode();
    }

    void planGroup(const LoanGroup& group, const QList<LoanGroup>& groups,
                   const domain::LocalDate& month, const MortgageReportingPeriod& monthPeriod,
                   const QList<qsizetype>& scopeItems, const QList<qsizetype>& pooled) {
        const QList<domain::DomainId>& loans = items_[group.items.first()].amount().escrowLoanIds();
        const auto sharesLoan = [&](const QList<domain::DomainId>& ids) {
            return std::ranges::any_of(
                ids, [&](const domain::DomainId& id) { return loans.contains(id); });
        };
        const bool overlapping = std::ranges::any_of(groups, [&](const LoanGroup& other) {
            return other.key != group.key &&
                   sharesLoan(items_[other.items.first()].amount().escrowLoanIds());
        });
        QList<qsizetype> loanPooled;
        for (qsizetype index : pooled) {
            if (sharesLoan(pooledEstimates_[index].loanIds())) {
                loanPooled.append(index);
            }
        }
        const bool ambiguous = std::ranges::any_of(loanPooled, [&](qsizetype index) {
            return std::ranges::any_of(
                pooledEstimates_[index].sourceRevisions().keys(),
                [&](const domain::DomainId& id) { return ambiguousRecordIds_.contains(id); });
        });
        if (overlapping || ambiguous) {
            for (qsizetype index : group.items) {
                project(items_[index], month, true,
                        overlapping ? YearlyIssue::conflictingCoverage
                                    : YearlyIssue::ambiguousContribution,
                        true);
            }
            return;
        }
        if (!loanPooled.isEmpty() || pooled.isEmpty()) {
            for (qsizetype index : group.items) {
                project(items_[index], month);
            }
            if (!loanPooled.isEmpty()) {
                planRemainder(group, loans, month, monthPeriod, scopeItems, loanPooled);
            }
            return;
        }
        for (qsizetype index : group.items) {
            project(items_[index], month, false, YearlyIssue::unassignedBreakdown);
        }
    }

    void planRemainder(const LoanGroup& group, const QList<domain::DomainId>& loans,
                       const domain::LocalDate& month, const MortgageReportingPeriod& monthPeriod,
                       const QList<qsizetype>& scopeItems, const QList<qsizetype>& loanPooled) {
        QList<const MortgagePlanningPiece*> estimates;
        QList<std::optional<std::int64_t>> escrowAmounts;
        for (qsizetype index : loanPooled) {
            consumed_[index] = true;
            estimates.append(&pooledEstimates_[index]);
            escrowAmounts.append(pooledEstimates_[index].amountMinor());
        }
        const bool complete = isComplete(group, scopeItems, monthPeriod);
        QList<std::optional<std::int64_t>> yearlyAmounts;
        for (qsizetype index : group.items) {
            yearlyAmounts.append(items_[index].premiumMonth(month)->amountMinor());
        }
        const auto escrow = mortgage_planning_support::sum(escrowAmounts);
        const auto yearly = mortgage_planning_support::sum(yearlyAmounts);
        std::optional<std::int64_t> remainder;
        if (escrow && yearly) {
            const base::BigInteger exact = base::BigInteger(*escrow) - base::BigInteger(*yearly);
            if (exact >= std::numeric_limits<long>::min() &&
                exact <= std::numeric_limits<long>::max()) {
                remainder = exact.toLong();
            }
        }
        const bool clean = std::ranges::all_of(estimates, [](const MortgagePlanningPiece* piece) {
            return piece->issues().isEmpty();
        });
        if (complete && clean) {
            return;
        }

        const YearlyItem& first = items_[group.items.first()];
        QList<const domain::MortgageRentalUseBasis*> bases;
        for (const MortgagePlanningPiece* estimate : estimates) {
            const domain::MortgageRentalUseBasis* basis = nullptr;
            if (estimate->sourceRevisions().size() == 1) {
                const auto recordBases =
                    rentalUseBases_.constFind(estimate->sourceRevisions().firstKey());
                if (recordBases != rentalUseBases_.cend()) {
                    const auto found = recordBases->constFind(QStringLiteral("monthly.escrow"));
                    if (found != recordBases->cend()) {
                        basis = &*found;
                    }
                }
            }
            bases.append(basis);
        }
        std::optional<std::int64_t> allocated;
        if (remainder == 0) {
            allocated = 0;
        } else if (remainder && uniform(bases)) {
            allocated = yearlyAllocate(*remainder, bases.first(), first.currencyCode());
        }

        QList<MortgagePlanningIssue> issues;
        for (const MortgagePlanningPiece* estimate : estimates) {
            issues.append(estimate->issues());
        }
        if (!remainder) {
            issues.append(
                MortgagePlanningIssue(YearlyIssue::partialBreakdown, yearlySourceIds(estimates)));
        }
        QList<domain::DomainId> itemRecordIds;
        QList<domain::DomainId> confirmationIds;
        QMap<domain::DomainId, std::int64_t> sourceRevisions;
        for (const MortgagePlanningPiece* estimate : estimates) {
            sourceRevisions.insert(estimate->sourceRevisions());
        }
        for (qsizetype index : group.items) {
            itemRecordIds.append(items_[index].record->id);
            confirmationIds.append(items_[index].confirmation->id);
            sourceRevisions.insert(items_[index].record->id, items_[index].record->revision);
        }
        if (remainder && *remainder < 0) {
            issues.append(
                MortgagePlanningIssue(YearlyIssue::negativeEscrowRemainder, itemRecordIds));
        }
        if (!allocated) {
            issues.append(
                MortgagePlanningIssue(YearlyIssue::missingRentalShare, yearlySourceIds(estimates)));
        }
        newPieces_.append(MortgagePlanningPiece({
            .propertyId = first.propertyId(),
            .currencyCode = first.currencyCode(),
            .kind = MortgagePlanningPieceKind::remainingEscrowEstimate,
            .amountMinor = remainder,
            .allocatedMinor = allocated,
            .sourceRevisions = std::move(sourceRevisions),
            .period = monthPeriod,
            .issues = std::move(issues),
            .confirmationIds = std::move(confirmationIds),
            .loanIds = loans,
        }));
    }

    static bool uniform(const QList<const domain::MortgageRentalUseBasis*>& bases) {
        if (bases.isEmpty() || bases.first() == nullptr) {
            return false;
        }
        const auto firstNumerator = yearlyInteger(bases.first()->ratioNumerator);
        const auto firstDenominator = yearlyInteger(bases.first()->ratioDenominator);
        if (!firstNumerator || !firstDenominator) {
            return false;
        }
        return std::ranges::all_of(bases, [&](const domain::MortgageRentalUseBasis* basis) {
            if (basis == nullptr) {
                return false;
            }
            const auto numerator = yearlyInteger(basis->ratioNumerator);
            const auto denominator = yearlyInteger(basis->ratioDenominator);
            return numerator && denominator &&
                   *numerator * *firstDenominator == *firstNumerator * *denominator;
        });
    }

    // Whether the group's yearly costs account for every cost the escrow pays in the month.
    bool isComplete(const LoanGroup& group, const QList<qsizetype>& scopeItems,
                    const MortgageReportingPeriod& monthPeriod) const {
        const YearlyItem& first = items_[group.items.first()];
        const auto directlyPaid = [&](const domain::MortgageObligationRecord& obligation) {
            QList<MortgageReportingPeriod> coverages;
            for (qsizetype index : scopeItems) {
                const YearlyItem& item = items_[index];
                if (item.amount().obligationId() == obligation.id &&
                    item.amount().paymentFunding() == domain::MortgagePaymentFunding::direct) {
                    coverages.append(yearlyCoverage(item));
                }
            }
            return yearlyTolerantCovers(coverages, monthPeriod);
        };
        for (const domain::MortgageCostCategory category :
             {domain::MortgageCostCategory::propertyTax,
              domain::MortgageCostCategory::propertyInsurance,
              domain::MortgageCostCategory::mortgageInsurance}) {
            const bool mortgageInsurance =
                category == domain::MortgageCostCategory::mortgageInsurance;
            QList<qsizetype> categoryItems;
            for (qsizetype index : group.items) {
                if (items_[index].amount().category() == category) {
                    categoryItems.append(index);
                }
            }
            QList<const domain::MortgageObligationRecord*> categoryObligations;
            for (const domain::MortgageObligationRecord& obligation : obligations_) {
                if (obligation.propertyId != first.record->input.fields().propertyId ||
                    obligation.currencyCode != first.currencyCode() ||
                    obligation.kind != domain::obligationKindOf(category)) {
                    continue;
                }
                if (obligation.archivedAt &&
                    !std::ranges::any_of(categoryItems, [&](qsizetype index) {
                        return items_[index].amount().obligationId() == obligation.id;
                    })) {
                    continue;
                }
                if (obligation.coverageStart && obligation.coverageEnd &&
                    !yearlyPeriod(*obligation.coverageStart, *obligation.coverageEnd)
                         .overlaps(monthPeriod)) {
                    continue;
                }
                categoryObligations.append(&obligation);
            }
            if (mortgageInsurance && categoryItems.isEmpty() &&
                std::ranges::all_of(categoryObligations,
                                    [&](const domain::MortgageObligationRecord* obligation) {
                                        return directlyPaid(*obligation);
                                    })) {
                continue;
            }
            if (categoryItems.isEmpty()) {
                return false;
            }
            const auto coveragesOf = [&](const std::optional<domain::DomainId>& obligationId) {
                QList<MortgageReportingPeriod> coverages;
                for (qsizetype index : categoryItems) {
                    if (!obligationId || items_[index].amount().obligationId() == *obligationId) {
                        coverages.append(yearlyCoverage(items_[index]));
                    }
                }
                return coverages;
            };
            if (!yearlyTolerantCovers(coveragesOf(std::nullopt), monthPeriod)) {
                return false;
            }
            for (const domain::MortgageObligationRecord* obligation : categoryObligations) {
                if (mortgageInsurance && directlyPaid(*obligation)) {
                    continue;
                }
                MortgageReportingPeriod target = monthPeriod;
                if (obligation->coverageReviewed && obligation->coverageStart &&
                    obligation->coverageEnd) {
                    const auto shared = monthPeriod.intersection(
                        yearlyPeriod(*obligation->coverageStart, *obligation->coverageEnd));
                    if (!shared) {
                        continue;
                    }
                    target = *shared;
                }
                if (!yearlyTolerantCovers(coveragesOf(obligation->id), target)) {
                    return false;
                }
            }
        }
        return true;
    }

    // One month of a yearly cost as a projection.
    void project(const YearlyItem& item, const domain::LocalDate& month, bool included = true,
                 std::optional<YearlyIssue> issue = std::nullopt, bool unknown = false) {
        const MortgagePremiumMonth& premiumMonth = *item.premiumMonth(month);
        const domain::MortgageCategoryAmount& amount = item.amount();
        const domain::DomainId& recordId = item.record->id;
        const std::optional<std::int64_t> amountMinor =
            unknown ? std::nullopt : std::optional<std::int64_t>(premiumMonth.amountMinor());
        std::optional<std::int64_t> allocation;
        if (!unknown) {
            if (item.record->input.fields().annualRentalShares.contains(amount.key())) {
                allocation = annualShareAllocations_.value(recordId)
                                 .value(amount.key())
                                 .value(month.text(), std::nullopt);
            } else {
                const domain::MortgageRentalUseBasis* basis = nullptr;
                const auto recordBases = rentalUseBases_.constFind(recordId);
                if (recordBases != rentalUseBases_.cend()) {
                    const auto found = recordBases->constFind(amount.key());
                    if (found != recordBases->cend()) {
                        basis = &*found;
                    }
                }
                allocation = yearlyAllocate(premiumMonth.amountMinor(), basis, item.currencyCode());
            }
        }
        QList<MortgagePlanningIssue> issues;
        if (issue) {
            issues.append(MortgagePlanningIssue(*issue, {recordId}));
        } else if (included && amountMinor != 0 && !allocation) {
            issues.append(MortgagePlanningIssue(YearlyIssue::missingRentalShare, {recordId}));
        }
        newPieces_.append(MortgagePlanningPiece({
            .propertyId = item.propertyId(),
            .currencyCode = item.currencyCode(),
            .kind = MortgagePlanningPieceKind::yearlyCostProjection,
            .amountMinor = amountMinor,
            .allocatedMinor = amountMinor == 0 ? std::optional<std::int64_t>(0) : allocation,
            .sourceRevisions = {{recordId, item.record->revision}},
            .period = yearlyPeriod(premiumMonth.coverageStart(), premiumMonth.coverageEnd()),
            .issues = std::move(issues),
            .confirmationIds = {item.confirmation->id},
            .loanIds = amount.escrowLoanIds(),
            .includedInTotal = included,
            .category = amount.category(),
            .obligationId = amount.obligationId(),
        }));
    }

    // The earlier piece, or a copy that keeps it from counting a cost the yearly items count.
    MortgagePlanningPiece adjusted(const MortgagePlanningPiece& piece) const {
        if (piece.kind() == MortgagePlanningPieceKind::pooledEscrowEstimate) {
            for (qsizetype index = 0; index < pooledEstimates_.size(); ++index) {
                const MortgagePlanningPiece& estimate = pooledEstimates_[index];
                const auto& keys = estimate.sourceRevisions();
                if (estimate.propertyId() != piece.propertyId() ||
                    estimate.period() != piece.period() ||
                    !std::ranges::all_of(
                        piece.sourceRevisions().keys(),
                        [&](const domain::DomainId& id) { return keys.contains(id); })) {
                    continue;
                }
                if (consumed_[index]) {
                    return piece.withInclusion(false);
                }
                if (yearlyScopes_.contains(yearlyPieceScope(piece))) {
                    return piece.withInclusion(true);
                }
                return piece;
            }
            return piece;
        }
        bool matched = false;
        bool confirmed = false;
        bool contained = false;
        for (qsizetype index = 0; index < qsizetype(items_.size()); ++index) {
            if (!handled_[index]) {
                continue;
            }
            const YearlyItem& item = items_[index];
            if (piece.confirmationIds().contains(item.confirmation->id)) {
                confirmed = true;
            }
            const MortgageReportingPeriod coverage = yearlyCoverage(item);
            if (item.propertyId() == piece.propertyId() &&
                item.currencyCode() == piece.currencyCode() &&
                piece.category() == item.amount().category() &&
                piece.obligationId() == item.amount().obligationId() &&
                coverage.overlaps(piece.period())) {
                matched = true;
                contained = contained || coverage.containsPeriod(piece.period());
            }
        }
        if (!matched || !(confirmed || contained)) {
            return piece;
        }
        QList<MortgagePlanningIssue> issues;
        for (const MortgagePlanningIssue& issue : piece.issues()) {
            if (issue.code() != YearlyIssue::incompleteObligationCoverage &&
                issue.code() != YearlyIssue::partialAttribution &&
                issue.code() != YearlyIssue::partialBreakdown) {
                issues.append(issue);
            }
        }
        return piece.withInclusion(false, std::move(issues));
    }

    const QList<domain::MortgageConfirmationRecord>& confirmations_;
    const QSet<domain::DomainId>& ambiguousRecordIds_;
    const MortgageAnnualShareAllocations& annualShareAllocations_;
    const QList<domain::MortgageObligationRecord>& obligations_;
    const MortgageReportingPeriod& period_;
    const QList<MortgagePlanningPiece>& pooledEstimates_;
    const QList<domain::MortgageRecord>& records_;
    const MortgagePlanningRentalUseBases& rentalUseBases_;

    QSet<QString> yearlyScopes_;
    std::vector<YearlyItem> items_;
    // Both by position: equal items or estimates are still distinct.
    std::vector<bool> handled_;
    std::vector<bool> consumed_;
    QList<MortgagePlanningPiece> newPieces_;
};

}  // namespace

std::expected<QList<MortgagePlanningPiece>, QString> MortgageYearlyPlanning::apply(
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const QSet<domain::DomainId>& ambiguousRecordIds,
    const MortgageAnnualShareAllocations& annualShareAllocations,
    const QList<domain::MortgageObligationRecord>& obligations,
    const MortgageReportingPeriod& period, const QList<MortgagePlanningPiece>& pieces,
    const QList<MortgagePlanningPiece>& pooledEstimates,
    const QList<domain::MortgageRecord>& records,
    const MortgagePlanningRentalUseBases& rentalUseBases) {
    try {
        YearlyPlanner planner(confirmations, ambiguousRecordIds, annualShareAllocations,
                              obligations, period, pooledEstimates, records, rentalUseBases);
        return planner.run(pieces);
    } catch (const YearlyPlanningError& error) {
        return std::unexpected(error.code);
    }
}

}  // namespace corvel::engine
