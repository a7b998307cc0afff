// Incomplete allocations.

#include "corvel_engine/operational/operational_metrics_builders.h"

namespace corvel::engine::operational_metrics {

Built<BuildResult> incompleteAllocationResult(const Context& ctx,
                                              const QList<IncompleteAllocationRecord>& issues) {
    BuildResult result;
    QList<QByteArray> decisions;
    decisions.reserve(issues.size());
    QSet<QString> countedExpenses;
    bool partial = false;
    const bool portfolioScope = ctx.scopeKind == FinancialScopeKind::portfolio;
    for (const IncompleteAllocationRecord& issue : issues) {
        const bool inPeriod = ctx.period.contains(issue.effectiveDate());
        bool inScope = portfolioScope;
        if (issue.propertyId()) {
            inScope = ctx.propertyInScope(*issue.propertyId());
        } else if (issue.groupId()) {
            inScope = ctx.groupInScope(*issue.groupId()) || portfolioScope;
        }
        const bool archived = issue.propertyArchived() && ctx.excludeArchived;
        const bool accepted = issue.state() == State::accepted;
        if (inPeriod && inScope && issue.state() == State::unreviewed) {
            partial = true;
        }
        const bool eligible = inPeriod && inScope && !archived && accepted;
        const bool counts = eligible && !countedExpenses.contains(issue.originalExpenseId());
        if (counts) {
            countedExpenses.insert(issue.originalExpenseId());
        }
        const bool group = issue.groupId().has_value();
        TraceReason traceReason =
            group ? TraceReason::includedRetainedShared : TraceReason::includedOriginal;
        if (!counts) {
            traceReason = issue.state() == State::duplicate ? TraceReason::excludedDuplicate
                                                            : TraceReason::excludedUnconfirmed;
        }
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = issue.effectiveDate(),
                                .identity = group ? ContributionIdentity::retainedShared
                                                  : ContributionIdentity::original,
                                .propertyId = issue.propertyId(),
                                .reason = traceReason,
                                .recordId = issue.issueId(),
                                .recordType = "incomplete_allocation",
                                .signedCount = base::BigInteger(counts ? 1 : 0)});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (counts ? result.included : result.excluded).append(std::move(*trace));
        QString reason;
        if (counts) {
            reason = QStringLiteral("included_unique_issue");
        } else if (eligible) {
            reason = QStringLiteral("duplicate_original_expense");
        } else {
            reason = exclusionReason(inPeriod, inScope, archived, base::enumText(issue.state()));
        }
        decisions.append(decisionText({{"input_kind", "incomplete_allocation"},
                                       {"issue_id", issue.issueId()},
                                       {"original_expense_id", issue.originalExpenseId()},
                                       {"included", counts},
                                       {"reason", reason}}));
    }
    result.decisions = {std::move(decisions)};
    const qsizetype count = countedExpenses.size();
    if (ctx.request.financialCoverage() == CoreInputCoverage::unknown) {
        result.quality = QStringLiteral("unavailable");
    } else {
        result.value = CountFinancialValue(static_cast<std::int64_t>(count));
        if (ctx.request.financialCoverage() == CoreInputCoverage::incomplete || partial) {
            result.quality = QStringLiteral("partial");
        } else {
            result.quality = count == 0 ? QStringLiteral("true_zero") : QStringLiteral("complete");
        }
    }
    if (result.quality == QLatin1StringView("unavailable") ||
        result.quality == QLatin1StringView("partial")) {
        result.notices.append(
            notice(result.quality == QLatin1StringView("partial") ? "partial" : "unavailable",
                   "incomplete_allocation_coverage"));
    }
    return result;
}

}  // namespace corvel::engine::operational_metrics
