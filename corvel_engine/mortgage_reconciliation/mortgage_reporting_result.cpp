#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_result.h"

#include "corvel_engine/mortgage_reconciliation/mortgage_period_set.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_amounts.h"

#include "corvel_engine/scalars/currency_code.h"

#include <utility>

namespace corvel::engine {

const MortgageReportingGroup* MortgageReportingResult::group(
    const MortgageReportingKey& key) const {
    for (const MortgageReportingGroup& candidate : groups_) {
        if (candidate.key == key) {
            return &candidate;
        }
    }
    return nullptr;
}

std::expected<MortgageReportingAggregate, QString> MortgageReportingResult::total(
    const QString& currencyCode, std::optional<domain::MortgageCostCategory> category) const {
    // Checked first so that nothing below can throw for it.
    if (!CurrencyCode::parse(currencyCode)) {
        return std::unexpected(QStringLiteral("mortgage_reporting_invalid_currency"));
    }
    QList<const MortgageReportingGroup*> selected;
    for (const MortgageReportingGroup& candidate : groups_) {
        if (candidate.key.currencyCode() == currencyCode &&
            (!category || candidate.key.category() == *category)) {
            selected.append(&candidate);
        }
    }

    QList<MortgageReportingIssue> totalIssues;
    QList<std::optional<std::int64_t>> paid;
    QList<std::optional<std::int64_t>> reporting;
    QList<std::optional<std::int64_t>> allocated;
    for (const MortgageReportingGroup* group : selected) {
        paid.append(group->paidMinor);
        reporting.append(group->reportingMinor);
        allocated.append(group->allocatedMinor);
    }
    namespace amounts = mortgage_reporting_amounts;
    const auto paidSum = amounts::sum(paid, currencyCode, totalIssues);
    const auto reportingSum = amounts::sum(reporting, currencyCode, totalIssues);
    // Not reported, but an overflow of the difference still puts the total into review.
    amounts::difference(reportingSum, paidSum, currencyCode, totalIssues);
    std::optional<std::int64_t> allocatedSum;
    if (!selected.isEmpty()) {
        allocatedSum = amounts::sum(allocated, currencyCode, totalIssues);
    }

    // Coverage per (property, category), in order of first appearance.
    struct Coverage {
        domain::DomainId propertyId;
        domain::MortgageCostCategory category;
        QList<MortgageReportingPeriod> periods;
    };
    QList<Coverage> coverages;
    for (const MortgageReportingGroup* group : selected) {
        Coverage* coverage = nullptr;
        for (Coverage& existing : coverages) {
            if (existing.propertyId == group->key.propertyId() &&
                existing.category == group->key.category()) {
                coverage = &existing;
                break;
            }
        }
        if (coverage == nullptr) {
            coverages.append(Coverage{group->key.propertyId(), group->key.category(), {}});
            coverage = &coverages.last();
        }
        if (!group->reviewedStatementCoverage.isEmpty()) {
            coverage->periods.append(group->reviewedStatementCoverage);
            continue;
        }
        for (const MortgageReportingPiece& piece : group->pieces) {
            if (piece.kind != MortgageReportingPieceKind::actualPayment && piece.period) {
                coverage->periods.append(*piece.period);
            }
        }
    }
    QList<MortgageReportingCoverageGap> coverageGaps;
    for (const Coverage& coverage : coverages) {
        for (const MortgageReportingPeriod& gap :
             mortgage_period_set::gaps({period_}, coverage.periods)) {
            coverageGaps.append(MortgageReportingCoverageGap{coverage.propertyId, gap});
        }
    }

    bool anyNeedsReview = false;
    bool allFinalized = true;
    for (const MortgageReportingGroup* group : selected) {
        anyNeedsReview = anyNeedsReview || group->status == MortgageReportingStatus::needsReview;
        allFinalized = allFinalized && group->status == MortgageReportingStatus::finalized;
    }
    MortgageReportingStatus status = MortgageReportingStatus::provisional;
    if (selected.isEmpty() || !totalIssues.isEmpty() || anyNeedsReview) {
        status = MortgageReportingStatus::needsReview;
    } else if (coverageGaps.isEmpty() && allFinalized) {
        status = MortgageReportingStatus::finalized;
    }

    QList<MortgageReportingIssue> issues;
    for (const MortgageReportingGroup* group : selected) {
        issues.append(group->issues);
    }
    issues.append(totalIssues);
    return MortgageReportingAggregate{
        status,
        selected.isEmpty() ? std::nullopt : reportingSum,
        allocatedSum,
        std::move(coverageGaps),
        std::move(issues),
    };
}

}  // namespace corvel::engine
