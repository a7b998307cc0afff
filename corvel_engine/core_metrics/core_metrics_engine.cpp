#include "corvel_engine/core_metrics/core_metrics_engine.h"

#include "corvel_engine/results/json_digest_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace corvel::engine {

namespace {

constexpr const char* kCoreMetricsEngineOperation = "core_metrics_calculate";

using Reason = CoreContributionDecisionReason;
using Identity = ScopeContributionIdentity;

// The fourteen metrics in the order of CoreMetricsRequest::coreMetricIds().
enum class CoreMetric {
    grossRevenue,
    unitemizedRevenue,
    payoutOnlyIncome,
    accommodationRevenue,
    cleaningFeesCollected,
    otherQualifyingIncome,
    platformFees,
    totalRecordedCosts,
    operatingExpenses,
    operatingResult,
    financingCosts,
    trackedNetAfterRecordedCosts,
    capitalOutlays,
    recordedCashMovement,
};

struct Eligibility {
    bool eligible;
    Reason reason;
};

// What one calculation reads over and over.
struct CoreMetricsContext {
    const CoreMetricsRequest& request;
    CoreMetric metric;
    FinancialBasis basis;
    const ResolvedFinancialScope& scope;
    InclusiveDateRange range;
    bool portfolioScope;
    bool excludeArchived;
};

bool isTreatment(const CoreFinancialContribution& c, const char* id) {
    return c.treatment().treatmentId() == QLatin1StringView(id);
}

bool propertyInScope(const CoreMetricsContext& ctx, const ScopeContributionProjection& projection) {
    return projection.propertyId() &&
           std::ranges::binary_search(ctx.scope.propertyIds(), *projection.propertyId());
}

bool archiveExcluded(const CoreMetricsContext& ctx, const CoreFinancialContribution& c) {
    return c.propertyArchived() && ctx.excludeArchived;
}

// Under the rental-use basis an expense counts only with its rental-use share;
// platform fees booked on an income record are not split by rental use.
bool requiresRentalUseAmount(const CoreMetricsContext& ctx, const CoreFinancialContribution& c) {
    return ctx.basis == FinancialBasis::rentalUseAllocation &&
           c.treatment().kind() == FinancialTreatmentKind::expense &&
           !(c.recordType() == QLatin1StringView("income_record") &&
             isTreatment(c, "platform_fee"));
}

Eligibility scopeEligibility(const CoreMetricsContext& ctx, const CoreFinancialContribution& c) {
    const ScopeContributionProjection& p = c.projection();
    const Identity identity = p.identity();
    const bool propertyLevel =
        identity == Identity::directProperty || identity == Identity::allocationShare;
    const Eligibility eligible{true, Reason::includedOriginal};
    const Eligibility outside{false, Reason::outsideScope};
    if (ctx.portfolioScope) {
        if (c.treatment().kind() == FinancialTreatmentKind::unknown &&
            ctx.basis == FinancialBasis::rentalUseAllocation) {
            if (identity == Identity::portfolioOriginal ||
                (propertyLevel && propertyInScope(ctx, p))) {
                return eligible;
            }
            return outside;
        }
        if (requiresRentalUseAmount(ctx, c)) {
            if (identity == Identity::retainedGroupShared ||
                identity == Identity::retainedPortfolioShared) {
                return {false, Reason::retainedSharedExcluded};
            }
            return propertyLevel && propertyInScope(ctx, p) ? eligible : outside;
        }
        return identity == Identity::portfolioOriginal ? eligible : outside;
    }
    if (propertyLevel && propertyInScope(ctx, p)) {
        return eligible;
    }
    if (identity != Identity::retainedGroupShared) {
        return outside;
    }
    if (ctx.basis == FinancialBasis::recordedCost && p.groupId() &&
        std::ranges::binary_search(ctx.scope.groupIds(), *p.groupId())) {
        return eligible;
    }
    return {false, Reason::retainedSharedExcluded};
}

int coefficient(CoreMetric metric, const CoreFinancialContribution& c) {
    if (metric == CoreMetric::recordedCashMovement) {
        if (c.usage() == CoreContributionUsage::costsOnly) {
            return 0;
        }
        if (c.cashMovementPolicy() == CoreCashMovementPolicy::outflow) {
            return -1;
        }
        if (!c.treatment().cashMovement()) {
            return 0;
        }
        switch (c.treatment().kind()) {
            case FinancialTreatmentKind::income:
                return 1;
            case FinancialTreatmentKind::expense:
                return -1;
            default:
                return 0;
        }
    }
    if (c.usage() == CoreContributionUsage::cashOnly) {
        return 0;
    }
    const bool q = isTreatment(c, "qualifying_rental_income");
    const bool p = isTreatment(c, "net_rental_payout");
    const bool f = isTreatment(c, "platform_fee");
    const bool o = c.treatment().operatingExpense();
    const bool n = c.treatment().financing();
    const std::optional<RevenueComponent>& component = c.revenueComponent();
    switch (metric) {
        case CoreMetric::grossRevenue:
            return q ? 1 : 0;
        case CoreMetric::unitemizedRevenue:
            return q && component != RevenueComponent::accommodation &&
                           component != RevenueComponent::cleaningFee
                       ? 1
                       : 0;
        case CoreMetric::payoutOnlyIncome:
            return p ? 1 : 0;
        case CoreMetric::accommodationRevenue:
            return q && component == RevenueComponent::accommodation ? 1 : 0;
        case CoreMetric::cleaningFeesCollected:
            return q && component == RevenueComponent::cleaningFee ? 1 : 0;
        case CoreMetric::otherQualifyingIncome:
            return q && component == RevenueComponent::otherQualifying &&
                           !(c.componentId() &&
                             c.componentId()->startsWith(QLatin1StringView("payout_gross_")))
                       ? 1
                       : 0;
        case CoreMetric::platformFees:
            return f ? 1 : 0;
        case CoreMetric::totalRecordedCosts:
            return f || o || n ? 1 : 0;
        case CoreMetric::operatingExpenses:
            return o ? 1 : 0;
        case CoreMetric::operatingResult:
            return q || p ? 1 : (f || o ? -1 : 0);
        case CoreMetric::financingCosts:
            return n ? 1 : 0;
        case CoreMetric::trackedNetAfterRecordedCosts:
            return q || p ? 1 : (f || o || n ? -1 : 0);
        case CoreMetric::capitalOutlays:
            return c.treatment().capital() ? 1 : 0;
        case CoreMetric::recordedCashMovement:
            break;
    }
    return 0;
}

bool currencyCouldAffect(const CoreMetricsContext& ctx, const CoreFinancialContribution& c,
                         const Eligibility& eligibility) {
    if (c.state() == CoreContributionState::duplicate ||
        c.state() == CoreContributionState::rolledBack) {
        return false;
    }
    return c.isWithinPeriod(ctx.range) && !archiveExcluded(ctx, c) && eligibility.eligible &&
           (c.state() == CoreContributionState::unreviewed ||
            c.treatment().kind() == FinancialTreatmentKind::unknown ||
            coefficient(ctx.metric, c) != 0);
}

Reason includedReason(Identity identity) {
    switch (identity) {
        case Identity::portfolioOriginal:
            return Reason::includedOriginal;
        case Identity::directProperty:
            return Reason::includedDirect;
        case Identity::allocationShare:
            return Reason::includedAllocation;
        case Identity::retainedGroupShared:
        case Identity::retainedPortfolioShared:
            return Reason::includedRetainedShared;
    }
    return Reason::includedOriginal;
}

CoreContributionDecision decide(const CoreMetricsContext& ctx, const CoreFinancialContribution& c,
                                const Eligibility& eligibility) {
    const auto excluded = [&](Reason reason) {
        return CoreContributionDecision::excluded(c, reason);
    };
    if (c.state() == CoreContributionState::duplicate) {
        return excluded(Reason::duplicate);
    }
    if (c.state() == CoreContributionState::rolledBack) {
        return excluded(Reason::rolledBack);
    }
    if (!c.isWithinPeriod(ctx.range)) {
        return excluded(Reason::outsidePeriod);
    }
    if (archiveExcluded(ctx, c)) {
        return excluded(Reason::archivedExcluded);
    }
    if (!eligibility.eligible) {
        return excluded(eligibility.reason);
    }
    if (c.state() == CoreContributionState::unreviewed) {
        return excluded(Reason::unreviewed);
    }
    const FinancialTreatmentKind kind = c.treatment().kind();
    if (kind == FinancialTreatmentKind::unknown) {
        return excluded(Reason::unknownTreatment);
    }
    const int k = coefficient(ctx.metric, c);
    if (k == 0) {
        switch (kind) {
            case FinancialTreatmentKind::transfer:
                return excluded(Reason::transferExcluded);
            case FinancialTreatmentKind::liability:
                return excluded(Reason::liabilityExcluded);
            case FinancialTreatmentKind::noncash:
                return excluded(Reason::noncashExcluded);
            case FinancialTreatmentKind::expense:
                if (isTreatment(c, "personal_nonbusiness")) {
                    return excluded(Reason::personalExcluded);
                }
                break;
            default:
                break;
        }
        return excluded(Reason::notApplicableToMetric);
    }
    std::optional<Money> applicable = c.amount();
    if (requiresRentalUseAmount(ctx, c)) {
        const std::optional<StageBRentalUseResult>& stageB = c.stageBResult();
        if (!stageB || stageB->state() != StageBCalculationState::complete ||
            !stageB->rentalUseAmount()) {
            return excluded(Reason::incompleteRentalUse);
        }
        applicable = stageB->rentalUseAmount();
    }
    return CoreContributionDecision(
        c, includedReason(c.projection().identity()),
        k < 0 ? CoreMetricOperation::subtract : CoreMetricOperation::add, std::move(applicable));
}

TraceReason traceReason(Reason reason) {
    switch (reason) {
        case Reason::includedOriginal:
            return TraceReason::includedOriginal;
        case Reason::includedDirect:
            return TraceReason::includedDirect;
        case Reason::includedAllocation:
            return TraceReason::includedAllocation;
        case Reason::includedRetainedShared:
            return TraceReason::includedRetainedShared;
        case Reason::outsidePeriod:
            return TraceReason::excludedOutsidePeriod;
        case Reason::outsideScope:
            return TraceReason::excludedOutsideScope;
        case Reason::archivedExcluded:
            return TraceReason::excludedArchived;
        case Reason::unreviewed:
            return TraceReason::excludedUnconfirmed;
        case Reason::duplicate:
            return TraceReason::excludedDuplicate;
        case Reason::unknownTreatment:
            return TraceReason::excludedMissingTreatment;
        case Reason::retainedSharedExcluded:
            return TraceReason::excludedSharedCost;
        case Reason::incompleteRentalUse:
            return TraceReason::excludedIncompleteRentalUse;
        case Reason::rolledBack:
        case Reason::transferExcluded:
        case Reason::liabilityExcluded:
        case Reason::personalExcluded:
        case Reason::noncashExcluded:
        case Reason::notApplicableToMetric:
            return TraceReason::excludedTreatment;
    }
    return TraceReason::excludedTreatment;
}

ContributionIdentity traceIdentity(Identity identity) {
    switch (identity) {
        case Identity::portfolioOriginal:
            return ContributionIdentity::original;
        case Identity::directProperty:
            return ContributionIdentity::direct;
        case Identity::allocationShare:
            return ContributionIdentity::allocation;
        case Identity::retainedGroupShared:
        case Identity::retainedPortfolioShared:
            return ContributionIdentity::retainedShared;
    }
    return ContributionIdentity::original;
}

QString coreTraceKey(const FinancialTrace& trace) {
    static const QString empty;
    const QChar separator(u'\0');
    return trace.dateLabel() + separator + trace.recordType() + separator + trace.recordId() +
           separator + trace.allocationLineId().value_or(empty) + separator +
           trace.componentId().value_or(empty);
}

FinanceContractResult<FinancialTrace> buildTrace(const CoreMetricsContext& ctx,
                                                 const CoreContributionDecision& decision) {
    const CoreFinancialContribution& c = decision.contribution();
    const ScopeContributionProjection& p = c.projection();
    FinancialTraceFields fields{
        .calculationVersion = ctx.request.metricRequest().calculationVersion(),
        .effectiveDate = c.effectiveDate(),
        .identity = traceIdentity(p.identity()),
        .propertyId = p.propertyId(),
        .reason = traceReason(decision.reason()),
        .recordId = p.originalRecordId(),
        .recordType = c.recordType(),
        .allocationLineId = p.allocationLineId(),
        .categoryId = c.categoryId(),
        .componentId = c.componentId(),
        .coveragePeriod = c.coveragePeriod(),
        .importIds = c.importIds(),
        .signedAmount = decision.applicableAmount().value_or(c.amount()),
        .sourceIds = c.sourceIds(),
        .sourceRevision = c.sourceRevision(),
        .treatmentId = c.treatment().treatmentId()};
    if (requiresRentalUseAmount(ctx, c) && c.stageBResult()) {
        const StageBRentalUseResult& stageB = *c.stageBResult();
        fields.stageBResultId = stageB.resultId();
        fields.stayIds = stageB.stayIds();
        fields.sourceIds += stageB.profileIds();
        fields.sourceIds += stageB.overrideIds();
    }
    return FinancialTrace::create(fields);
}

FinancialNotice notice(const char* code, const QString& key, const QList<QString>& ids = {}) {
    // Codes and keys are the engine's own constants (review codes were checked
    // when the request was made), so a refusal here is a programming fault.
    return FinancialNotice::create(ids, QString::fromLatin1(code), key).value();
}

FinancialAssumption coreAssumption(const char* code) {
    return FinancialAssumption::create(
               QString::fromLatin1(code),
               QStringLiteral("finance.core_metrics.assumption.") + QString::fromLatin1(code))
        .value();
}

QList<QString> sortedDistinctIds(QList<QString> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool inputOrderLess(const CoreFinancialContribution& a, const CoreFinancialContribution& b) {
    const int c = compareContributionInputOrder(a, b);
    return c != 0 ? c < 0 : a.compactJson() < b.compactJson();
}

// The input in the engine's order; the compact text breaks the last ties so
// that even conflicting repeats are met in one order.
QList<CoreFinancialContribution> coreMetricsSortedInput(
    const QList<CoreFinancialContribution>& contributions) {
    QList<CoreFinancialContribution> sorted = contributions;
    const auto inputOrder = inputOrderLess;
    // Callers that run many requests over one list (the monthly series) sort it once.
    if (!std::is_sorted(sorted.cbegin(), sorted.cend(), inputOrder)) {
        std::sort(sorted.begin(), sorted.end(), inputOrder);
    }
    return sorted;
}

// The first contribution of each id, and the identical repeats after it.
struct CoreMetricsKeptInput {
    QList<CoreFinancialContribution> kept;
    QList<CoreFinancialContribution> repeats;
};

CoreMetricResult<CoreMetricsKeptInput> coreMetricsKeepFirstOfEachId(
    const CoreMetricsContext& ctx, const QList<CoreFinancialContribution>& sorted) {
    CoreMetricsKeptInput input;
    QHash<QString, qsizetype> firstById;
    input.kept.reserve(sorted.size());
    firstById.reserve(sorted.size());
    for (const CoreFinancialContribution& c : sorted) {
        if (c.projection().portfolioId() != ctx.scope.portfolioId()) {
            return coreMetricRejected(CoreMetricFailureCode::invalidContribution,
                                      kCoreMetricsEngineOperation, {c.contributionId()});
        }
        const auto first = firstById.constFind(c.contributionId());
        if (first == firstById.cend()) {
            firstById.insert(c.contributionId(), input.kept.size());
            input.kept.append(c);
        } else if (input.kept[*first].compactJson() != c.compactJson()) {
            return coreMetricRejected(CoreMetricFailureCode::duplicateConflict,
                                      kCoreMetricsEngineOperation, {c.contributionId()});
        } else {
            input.repeats.append(c);
        }
    }
    return input;
}

// The decisions of the kept contributions in input order followed by those of
// the repeats, with the scope eligibility of each kept one.
struct CoreMetricsDecisions {
    std::vector<Eligibility> eligibility;
    QList<CoreContributionDecision> decisions;
};

CoreMetricResult<CoreMetricsDecisions> coreMetricsDecideEach(const CoreMetricsContext& ctx,
                                                             const CoreMetricsKeptInput& input) {
    CoreMetricsDecisions out;
    out.eligibility.reserve(static_cast<std::size_t>(input.kept.size()));
    out.decisions.reserve(input.kept.size() + input.repeats.size());
    for (const CoreFinancialContribution& c : input.kept) {
        const Eligibility e = scopeEligibility(ctx, c);
        out.eligibility.push_back(e);
        if (currencyCouldAffect(ctx, c, e) && c.amount().currencyCode() != ctx.request.currency()) {
            return coreMetricRejected(CoreMetricFailureCode::currencyMismatch,
                                      kCoreMetricsEngineOperation, {c.contributionId()});
        }
        out.decisions.append(decide(ctx, c, e));
    }
    for (const CoreFinancialContribution& c : input.repeats) {
        out.decisions.append(CoreContributionDecision::excluded(c, Reason::duplicate));
    }
    return out;
}

// Sorts the decisions and keeps one counted amount per aggregation identity:
// later inclusions of an identity already counted become duplicates.
void coreMetricsCountEachIdentityOnce(QList<CoreContributionDecision>& decisions,
                                      qsizetype keptCount) {
    const auto byNaturalOrder = [](const CoreContributionDecision& a,
                                   const CoreContributionDecision& b) {
        return a.compareTo(b) < 0;
    };
    // Kept and repeated contributions each come in input order, which the
    // natural order refines: merging the two runs sorts the decisions.
    std::inplace_merge(decisions.begin(), decisions.begin() + keptCount, decisions.end(),
                       byNaturalOrder);
    QSet<QString> counted;
    bool replacedAny = false;
    for (CoreContributionDecision& decision : decisions) {
        if (!decision.included()) {
            continue;
        }
        const CoreFinancialContribution& c = decision.contribution();
        QString key = c.projection().aggregationIdentityKey();
        if (c.componentId()) {
            key += QStringLiteral(":component:") + *c.componentId();
        }
        if (counted.contains(key)) {
            decision = CoreContributionDecision::excluded(c, Reason::duplicate);
            replacedAny = true;
        } else {
            counted.insert(key);
        }
    }
    if (replacedAny) {
        std::stable_sort(decisions.begin(), decisions.end(), byNaturalOrder);
    }
}

base::BigInteger coreMetricsExactSum(const QList<CoreContributionDecision>& decisions) {
    base::BigInteger sum = 0;
    for (const CoreContributionDecision& decision : decisions) {
        if (decision.applicableAmount()) {
            sum += decision.signedMetricEffect();
        }
    }
    return sum;
}

// What the grading found: it chooses the quality, the notices and the assumptions.
struct CoreMetricsGrading {
    QList<QString> unreviewedIds;
    QList<QString> rentalUseIds;
    bool retainedSharedExcluded = false;
    bool estimatedFees = false;
    bool payoutGap = false;
    bool straddlingCoverage = false;
    bool anyCoverage = false;
    bool unknown = false;
    bool incomplete = false;
    bool partialPeriod = false;
};

void coreMetricsGradeDecisions(const CoreMetricsContext& ctx,
                               const QList<CoreContributionDecision>& decisions,
                               CoreMetricsGrading& grading) {
    const bool estimatedFeeMetric =
        ctx.metric == CoreMetric::grossRevenue || ctx.metric == CoreMetric::accommodationRevenue ||
        ctx.metric == CoreMetric::unitemizedRevenue || ctx.metric == CoreMetric::platformFees ||
        ctx.metric == CoreMetric::totalRecordedCosts;
    for (const CoreContributionDecision& decision : decisions) {
        const CoreFinancialContribution& c = decision.contribution();
        switch (decision.reason()) {
            case Reason::unreviewed:
            case Reason::unknownTreatment:
                grading.unreviewedIds.append(c.contributionId());
                break;
            case Reason::incompleteRentalUse:
                grading.rentalUseIds.append(c.contributionId());
                break;
            case Reason::retainedSharedExcluded:
                grading.retainedSharedExcluded = true;
                if (coefficient(ctx.metric, c) != 0) {
                    grading.rentalUseIds.append(c.contributionId());
                }
                break;
            default:
                break;
        }
        if (estimatedFeeMetric && decision.applicableAmount() && coefficient(ctx.metric, c) != 0 &&
            c.componentId() && c.componentId()->endsWith(QLatin1StringView("_estimated"))) {
            grading.estimatedFees = true;
        }
    }
    grading.unreviewedIds = sortedDistinctIds(std::move(grading.unreviewedIds));
    grading.rentalUseIds = sortedDistinctIds(std::move(grading.rentalUseIds));
}

void coreMetricsGradeCoverage(const CoreMetricsContext& ctx,
                              const QList<CoreFinancialContribution>& kept,
                              const std::vector<Eligibility>& eligibility,
                              CoreMetricsGrading& grading) {
    const bool payoutGapMetric =
        ctx.metric == CoreMetric::grossRevenue || ctx.metric == CoreMetric::unitemizedRevenue ||
        ctx.metric == CoreMetric::totalRecordedCosts ||
        ctx.metric == CoreMetric::accommodationRevenue ||
        ctx.metric == CoreMetric::cleaningFeesCollected ||
        ctx.metric == CoreMetric::otherQualifyingIncome || ctx.metric == CoreMetric::platformFees;
    // Repeats share their first's content, so the kept list answers for the whole input.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const CoreFinancialContribution& c = kept[i];
        const bool eligible = eligibility[static_cast<std::size_t>(i)].eligible;
        if (payoutGapMetric && isTreatment(c, "net_rental_payout") && c.overlapsPeriod(ctx.range) &&
            eligible && !archiveExcluded(ctx, c)) {
            grading.payoutGap = true;
        }
        if (c.coveragePeriod()) {
            grading.anyCoverage = true;
            if (c.overlapsPeriod(ctx.range) && !c.isWithinPeriod(ctx.range) && eligible &&
                coefficient(ctx.metric, c) != 0) {
                grading.straddlingCoverage = true;
            }
        }
    }
}

CoreMetricsGrading coreMetricsGrade(const CoreMetricsContext& ctx,
                                    const QList<CoreContributionDecision>& decisions,
                                    const QList<CoreFinancialContribution>& kept,
                                    const std::vector<Eligibility>& eligibility) {
    CoreMetricsGrading grading;
    coreMetricsGradeDecisions(ctx, decisions, grading);
    coreMetricsGradeCoverage(ctx, kept, eligibility, grading);
    grading.unknown = ctx.request.inputCoverage() == CoreInputCoverage::unknown;
    grading.incomplete = grading.payoutGap ||
                         ctx.request.inputCoverage() == CoreInputCoverage::incomplete ||
                         grading.straddlingCoverage;
    grading.partialPeriod =
        ctx.request.metricRequest().resolvedPeriod().completeness() == PeriodCompleteness::partial;
    return grading;
}

QString coreMetricsQuality(const CoreMetricsGrading& grading, const base::BigInteger& sum) {
    if (grading.unknown) {
        return QStringLiteral("unavailable");
    }
    if (!grading.unreviewedIds.isEmpty() || grading.incomplete || grading.estimatedFees) {
        return QStringLiteral("partial");
    }
    if (!grading.rentalUseIds.isEmpty()) {
        return QStringLiteral("incomplete_rental_use");
    }
    if (grading.partialPeriod) {
        return QStringLiteral("partial_period");
    }
    if (sum != 0) {
        return QStringLiteral("complete");
    }
    return QStringLiteral("true_zero");
}

QList<FinancialNotice> coreMetricsNotices(const CoreMetricsContext& ctx,
                                          const CoreMetricsGrading& grading) {
    const auto warningKey = [](auto suffix) {
        return QStringLiteral("finance.core_metrics.warning.") + suffix;
    };
    QList<FinancialNotice> notices;
    if (grading.estimatedFees) {
        notices.append(
            notice("partial", warningKey(QLatin1StringView("includes_estimated_platform_fees"))));
    }
    for (const QString& code : ctx.request.inputReviewCodes()) {
        notices.append(notice("unavailable", warningKey(code)));
    }
    if (grading.unknown) {
        notices.append(
            notice("unavailable", warningKey(QLatin1StringView("unknown_input_coverage"))));
    }
    if (grading.incomplete) {
        notices.append(
            notice("partial", warningKey(QLatin1StringView("incomplete_input_coverage"))));
    }
    if (grading.payoutGap) {
        notices.append(
            notice("partial", warningKey(QLatin1StringView("net_payout_breakdown_unavailable"))));
    }
    if (!grading.unreviewedIds.isEmpty()) {
        notices.append(notice("missing_treatment",
                              warningKey(QLatin1StringView("unreviewed_treatment")),
                              grading.unreviewedIds));
    }
    if (!grading.rentalUseIds.isEmpty()) {
        notices.append(notice("incomplete_rental_use",
                              warningKey(QLatin1StringView("incomplete_rental_use")),
                              grading.rentalUseIds));
    }
    if (grading.partialPeriod) {
        notices.append(notice("partial_period", warningKey(QLatin1StringView("partial_period"))));
    }
    if (ctx.scope.nonAdditive()) {
        notices.append(notice("overlap_nonadditive",
                              warningKey(QLatin1StringView("overlap_nonadditive")),
                              ctx.scope.overlapPropertyIds()));
    }
    if (grading.retainedSharedExcluded) {
        notices.append(notice("shared_costs_excluded",
                              warningKey(QLatin1StringView("retained_shared_excluded"))));
    }
    return notices;
}

QList<FinancialAssumption> coreMetricsAssumptions(const CoreMetricsContext& ctx,
                                                  const CoreMetricsGrading& grading) {
    QList<FinancialAssumption> assumptions{coreAssumption(
        grading.anyCoverage ? "exact_coverage_attribution" : "effective_date_attribution")};
    if (ctx.metric == CoreMetric::recordedCashMovement) {
        assumptions.append(coreAssumption("original_cash_movement"));
    }
    if (ctx.metric == CoreMetric::trackedNetAfterRecordedCosts) {
        assumptions.append(coreAssumption("tracked_net_not_profit"));
    }
    return assumptions;
}

struct CoreMetricsTraces {
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
};

// Included traces first, one per key.
CoreMetricResult<CoreMetricsTraces> coreMetricsTraces(
    const CoreMetricsContext& ctx, const QList<CoreContributionDecision>& decisions) {
    CoreMetricsTraces traces;
    QSet<QString> traceKeys;
    traceKeys.reserve(decisions.size());
    for (const bool includedPass : {true, false}) {
        for (const CoreContributionDecision& decision : decisions) {
            if (decision.included() != includedPass) {
                continue;
            }
            FinanceContractResult<FinancialTrace> trace = buildTrace(ctx, decision);
            if (!trace) {
                return coreMetricRejected(CoreMetricFailureCode::invalidResult,
                                          kCoreMetricsEngineOperation,
                                          {base::enumText(trace.error().code())});
            }
            QString key = coreTraceKey(*trace);
            if (traceKeys.contains(key)) {
                continue;
            }
            traceKeys.insert(std::move(key));
            (includedPass ? traces.included : traces.excluded).append(std::move(*trace));
        }
    }
    return traces;
}

// The result id digests the request and the whole sorted input.
QString coreMetricsResultId(const CoreMetricsRequest& request,
                            const QList<CoreFinancialContribution>& sorted) {
    JsonDigestWriter digest;
    digest.beginObject();
    digest.member("request", request.toJson());
    digest.key("contributions");
    digest.beginArray();
    for (const CoreFinancialContribution& c : sorted) {
        digest.compactValue(c.compactJson());
    }
    digest.endArray();
    digest.endObject();
    return QStringLiteral("core-metric-result:") + digest.finishHex().left(32);
}

}  // namespace

QList<CoreFinancialContribution> CoreMetricsEngine::inInputOrder(
    QList<CoreFinancialContribution> contributions) {
    std::sort(contributions.begin(), contributions.end(), inputOrderLess);
    return contributions;
}

CoreMetricResult<CoreFinancialMetricCalculation> CoreMetricsEngine::calculate(
    const QList<CoreFinancialContribution>& contributions, const CoreMetricsRequest& request) {
    const FinancialMetricRequest& metricRequest = request.metricRequest();
    const qsizetype metricIndex =
        CoreMetricsRequest::coreMetricIds().indexOf(metricRequest.definition().metricId());
    const CoreMetricsContext ctx{
        .request = request,
        .metric = static_cast<CoreMetric>(metricIndex),
        .basis = metricRequest.basis(),
        .scope = metricRequest.scope(),
        .range = metricRequest.resolvedPeriod().range(),
        .portfolioScope = metricRequest.scope().requested().kind() == FinancialScopeKind::portfolio,
        .excludeArchived = metricRequest.scope().archiveRule() == ArchiveRule::excludeArchived};

    // 1. The sorted input.
    const QList<CoreFinancialContribution> sorted = coreMetricsSortedInput(contributions);

    // 2. Portfolio and repeats.
    const CoreMetricResult<CoreMetricsKeptInput> input = coreMetricsKeepFirstOfEachId(ctx, sorted);
    if (!input) {
        return std::unexpected(input.error());
    }

    // 3. and 4. One decision per contribution.
    CoreMetricResult<CoreMetricsDecisions> decided = coreMetricsDecideEach(ctx, *input);
    if (!decided) {
        return std::unexpected(decided.error());
    }
    QList<CoreContributionDecision>& decisions = decided->decisions;

    // 5. One counted amount per aggregation identity.
    coreMetricsCountEachIdentityOnce(decisions, input->kept.size());

    // 6. The exact sum.
    const base::BigInteger sum = coreMetricsExactSum(decisions);
    const ScalarResult<Money> total =
        Money::fromBigIntMinorUnits(request.currency(), sum, QStringLiteral("core_metrics_sum"));
    if (!total) {
        return coreMetricRejected(CoreMetricFailureCode::overflow, kCoreMetricsEngineOperation);
    }

    // 7. Grading.
    const CoreMetricsGrading grading =
        coreMetricsGrade(ctx, decisions, input->kept, decided->eligibility);
    const QString quality = coreMetricsQuality(grading, sum);
    QList<FinancialNotice> notices = coreMetricsNotices(ctx, grading);
    QList<FinancialAssumption> assumptions = coreMetricsAssumptions(ctx, grading);

    // 8. Traces.
    CoreMetricResult<CoreMetricsTraces> traces = coreMetricsTraces(ctx, decisions);
    if (!traces) {
        return std::unexpected(traces.error());
    }

    // 9. The result id.
    const QString resultId = coreMetricsResultId(request, sorted);

    // 10. and 11.
    std::optional<FinancialValue> value;
    if (!grading.unknown) {
        value = MoneyFinancialValue(*total);
    }
    FinanceContractResult<FinancialMetricResult> result = FinancialMetricResult::create(
        FinancialMetricResultFields{.resultId = resultId,
                                    .request = metricRequest,
                                    .qualityCode = quality,
                                    .value = std::move(value),
                                    .warnings = std::move(notices),
                                    .assumptions = std::move(assumptions),
                                    .contributions = std::move(traces->included),
                                    .exclusions = std::move(traces->excluded)});
    if (!result) {
        return coreMetricRejected(CoreMetricFailureCode::invalidResult, kCoreMetricsEngineOperation,
                                  {base::enumText(result.error().code())});
    }
    return CoreFinancialMetricCalculation(request, std::move(*result), std::move(decisions));
}

}  // namespace corvel::engine
