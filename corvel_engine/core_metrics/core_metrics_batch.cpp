#include "corvel_engine/core_metrics/core_metrics_batch.h"

#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/results/memory_prefetch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

namespace corvel::engine {

// Held by the prepared state of a batch, so named outside the file's own namespace.
namespace core_metrics_internal {

struct Eligibility {
    bool eligible;
    CoreContributionDecisionReason reason;
};

// What a decision says before it is made.
struct CoreDecisionOutline {
    CoreContributionDecisionReason reason;
    // none for an excluded decision.
    CoreMetricOperation operation = CoreMetricOperation::none;
    // The applicable amount is the rental-use share rather than the amount.
    bool rentalUseAmount = false;
};

// What a calculation reads of one contribution, gathered in one pass over the
// list in its own order: later passes, in input order, then rarely reach
// into the contributions themselves.
struct CoreFact {
    // The effective date, or the coverage period's ends.
    int dateStart;
    int dateEnd;
    // Equal numbers: equal trace keys, aggregation keys, contribution ids.
    int traceKey;
    int aggregationKey;
    int idKey;
    CoreDecisionOutline within;
    CoreContributionDecisionReason outsideReason;
    Eligibility eligibility;
    std::int8_t coefficient;
    bool inPortfolio;
    bool currencyRefusedWithin;
    bool estimatedFee;
    bool netPayout;
    bool hasCoverage;
    bool archiveExcluded;
    // Its trace takes the record's rental-use form.
    bool traceRentalUse;

    bool isWithin(int start, int end) const { return dateStart >= start && dateEnd <= end; }
    bool overlaps(int start, int end) const { return dateStart <= end && dateEnd >= start; }
};

// Where one contribution's texts lie, gathered for a calculation made once, so
// that its passes in input order go straight to them and never through the
// contribution: its compact text, the texts of its decisions (CoreDecisionRow)
// and its trace as a row (no record when the record was refused; reason and
// amount are set per decision).
struct CoreTexts {
    const char* compactJson;
    std::int32_t compactJsonSize;
    std::int32_t decisionHeadSize;
    std::int32_t decisionTailSize;
    const char* decisionHead;
    const char* decisionTail;
    const Money* amount;
    FinancialTraceRow trace;

    QByteArrayView compactJsonText() const { return {compactJson, compactJsonSize}; }
};

// A decision made once together with its trace.
struct CoreDecisionSlot {
    CoreContributionDecision decision;
    std::optional<FinancialTrace> trace;
    FinanceContractFailureCode traceFailure{};
};

}  // namespace core_metrics_internal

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

using core_metrics_internal::CoreDecisionOutline;
using core_metrics_internal::CoreDecisionSlot;
using core_metrics_internal::CoreFact;
using core_metrics_internal::CoreTexts;
using core_metrics_internal::Eligibility;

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

// The decision of a contribution whose date lies outside the period.
CoreDecisionOutline outlineOutsidePeriod(const CoreFinancialContribution& c) {
    if (c.state() == CoreContributionState::duplicate) {
        return {Reason::duplicate};
    }
    if (c.state() == CoreContributionState::rolledBack) {
        return {Reason::rolledBack};
    }
    return {Reason::outsidePeriod};
}

// The decision of a contribution within the period: it depends on the
// metric, basis and scope only, never on which period.
CoreDecisionOutline outlineWithinPeriod(const CoreMetricsContext& ctx,
                                        const CoreFinancialContribution& c,
                                        const Eligibility& eligibility) {
    if (c.state() == CoreContributionState::duplicate) {
        return {Reason::duplicate};
    }
    if (c.state() == CoreContributionState::rolledBack) {
        return {Reason::rolledBack};
    }
    if (archiveExcluded(ctx, c)) {
        return {Reason::archivedExcluded};
    }
    if (!eligibility.eligible) {
        return {eligibility.reason};
    }
    if (c.state() == CoreContributionState::unreviewed) {
        return {Reason::unreviewed};
    }
    const FinancialTreatmentKind kind = c.treatment().kind();
    if (kind == FinancialTreatmentKind::unknown) {
        return {Reason::unknownTreatment};
    }
    const int k = coefficient(ctx.metric, c);
    if (k == 0) {
        switch (kind) {
            case FinancialTreatmentKind::transfer:
                return {Reason::transferExcluded};
            case FinancialTreatmentKind::liability:
                return {Reason::liabilityExcluded};
            case FinancialTreatmentKind::noncash:
                return {Reason::noncashExcluded};
            case FinancialTreatmentKind::expense:
                if (isTreatment(c, "personal_nonbusiness")) {
                    return {Reason::personalExcluded};
                }
                break;
            default:
                break;
        }
        return {Reason::notApplicableToMetric};
    }
    const bool rentalUse = requiresRentalUseAmount(ctx, c);
    if (rentalUse) {
        const std::optional<StageBRentalUseResult>& stageB = c.stageBResult();
        if (!stageB || stageB->state() != StageBCalculationState::complete ||
            !stageB->rentalUseAmount()) {
            return {Reason::incompleteRentalUse};
        }
    }
    return {includedReason(c.projection().identity()),
            k < 0 ? CoreMetricOperation::subtract : CoreMetricOperation::add, rentalUse};
}

CoreContributionDecision decisionOf(const CoreFinancialContribution& c,
                                    const CoreDecisionOutline& outline,
                                    CoreContributionDecision::Arena* arena = nullptr) {
    if (outline.operation == CoreMetricOperation::none) {
        return CoreContributionDecision::excluded(c, outline.reason, arena);
    }
    return CoreContributionDecision(
        c, outline.reason, outline.operation,
        outline.rentalUseAmount ? c.stageBResult()->rentalUseAmount() : c.amount(), arena);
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

// The trace of a decision, from the record part its contribution keeps.
FinanceContractResult<FinancialTrace> buildTrace(const CoreMetricsContext& ctx,
                                                 const CoreContributionDecision& decision,
                                                 FinancialTraceArena* arena) {
    const CoreFinancialContribution& c = decision.contribution();
    const FinanceContractResult<FinancialTraceRecord>& record =
        c.traceRecord(requiresRentalUseAmount(ctx, c));
    if (!record) {
        return std::unexpected(record.error());
    }
    return record->trace(traceReason(decision.reason()),
                         decision.applicableAmount() ? *decision.applicableAmount() : c.amount(),
                         ctx.request.metricRequest().calculationVersion(), arena);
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

CoreMetricsContext coreMetricsContext(const CoreMetricsRequest& request) {
    const FinancialMetricRequest& metricRequest = request.metricRequest();
    const qsizetype metricIndex =
        CoreMetricsRequest::coreMetricIds().indexOf(metricRequest.definition().metricId());
    return CoreMetricsContext{
        .request = request,
        .metric = static_cast<CoreMetric>(metricIndex),
        .basis = metricRequest.basis(),
        .scope = metricRequest.scope(),
        .range = metricRequest.resolvedPeriod().range(),
        .portfolioScope = metricRequest.scope().requested().kind() == FinancialScopeKind::portfolio,
        .excludeArchived = metricRequest.scope().archiveRule() == ArchiveRule::excludeArchived};
}

// Requests of one shape decide and trace every record alike.
bool sameCoreShape(const CoreMetricsRequest& a, const CoreMetricsRequest& b) {
    const FinancialMetricRequest& ma = a.metricRequest();
    const FinancialMetricRequest& mb = b.metricRequest();
    return ma.definition().metricId() == mb.definition().metricId() && ma.basis() == mb.basis() &&
           ma.scope() == mb.scope() && ma.categoryId() == mb.categoryId() &&
           ma.calculationVersion() == mb.calculationVersion() && a.currency() == b.currency();
}

// A slot shared by many results (a series' months) keeps its texts written.
CoreDecisionSlot coreDecisionSlot(const CoreMetricsContext& ctx, CoreContributionDecision decision,
                                  bool keepTexts, FinancialTraceArena* arena = nullptr) {
    FinanceContractResult<FinancialTrace> trace = buildTrace(ctx, decision, arena);
    CoreDecisionSlot slot{
        keepTexts ? decision.withKeptCompactJson() : std::move(decision), std::nullopt, {}};
    if (trace) {
        slot.trace = keepTexts ? trace->withKeptCompactJson() : std::move(*trace);
    } else {
        slot.traceFailure = trace.error().code();
    }
    return slot;
}

constexpr int kCoreReasonCount = static_cast<int>(Reason::incompleteRentalUse) + 1;

// Decisions on one contribution order by their reason's wire text.
int reasonTextOrder(Reason reason) {
    static const std::array<int, kCoreReasonCount> order = [] {
        std::array<int, kCoreReasonCount> byText{};
        std::array<int, kCoreReasonCount> ranks{};
        for (int i = 0; i < kCoreReasonCount; ++i) {
            byText[static_cast<std::size_t>(i)] = i;
        }
        std::sort(byText.begin(), byText.end(), [](int a, int b) {
            return base::enumText(static_cast<Reason>(a)) < base::enumText(static_cast<Reason>(b));
        });
        for (int i = 0; i < kCoreReasonCount; ++i) {
            ranks[static_cast<std::size_t>(byText[static_cast<std::size_t>(i)])] = i;
        }
        return ranks;
    }();
    return order[static_cast<std::size_t>(reason)];
}

// Numbers equal keys alike. The keys stay where they are, in the contributions.
class CoreKeyInterner {
public:
    explicit CoreKeyInterner(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity <<= 1;
        }
        slots_.resize(capacity);
        keys_.reserve(expected);
    }

    int intern(QByteArrayView key) {
        if (keys_.size() * 2 >= slots_.size()) {
            grow();
        }
        const std::size_t hash = hashOf(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.id < 0) {
                slot = Slot{tag, static_cast<int>(keys_.size())};
                keys_.push_back(key);
                return slot.id;
            }
            if (slot.tag == tag && keys_[static_cast<std::size_t>(slot.id)] == key) {
                return slot.id;
            }
        }
    }
    int count() const { return static_cast<int>(keys_.size()); }
    QByteArrayView key(int id) const { return keys_[static_cast<std::size_t>(id)]; }

private:
    struct Slot {
        std::uint32_t tag = 0;
        int id = -1;
    };

    static std::size_t hashOf(QByteArrayView key) {
        return std::hash<std::string_view>{}(
            std::string_view(key.data(), static_cast<std::size_t>(key.size())));
    }

    void grow() {
        slots_.assign(slots_.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t id = 0; id < keys_.size(); ++id) {
            const std::size_t hash = hashOf(keys_[id]);
            std::size_t i = hash & mask;
            while (slots_[i].id >= 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<int>(id)};
        }
    }

    std::vector<Slot> slots_;
    std::vector<QByteArrayView> keys_;
};

// One decision in the calculation's order.
struct CoreEntry {
    // The prepared decision and trace, when the batch made them up front.
    const CoreDecisionSlot* slot;
    // The decision: its reason, operation and amount always, its texts when
    // it is kept as a row.
    CoreDecisionRow decision;
    int rank;
    int reasonOrder;
    int sortedIndex;
    // Position among the kept contributions; -1 for a repeat.
    int keptIndex;
};

bool coreEntryLess(const CoreEntry& a, const CoreEntry& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.reasonOrder < b.reasonOrder;
}

// What the rows of one calculation point to: the contributions, and the
// rental-use amounts, which their contributions work out on each call.
struct CoreRowOwner {
    QList<CoreFinancialContribution> contributions;
    std::deque<Money> amounts;
};

CoreDecisionRow coreDecisionRow(const CoreFinancialContribution& c, const CoreTexts& f,
                                Reason reason, CoreMetricOperation operation,
                                const Money* amount) {
    return CoreDecisionRow{&c,
                           amount,
                           f.decisionHead,
                           f.decisionTail,
                           f.decisionHeadSize,
                           f.decisionTailSize,
                           reason,
                           operation};
}

// The trace row of a decision row: an excluded decision traces the source amount.
FinancialTraceRow coreTraceRow(const CoreDecisionRow& decision, const CoreTexts& f) {
    FinancialTraceRow row = f.trace;
    row.reason = traceReason(decision.reason);
    row.signedAmount = decision.applicableAmount ? decision.applicableAmount : f.amount;
    return row;
}

// A date as one number that orders as the date does.
int coreYmd(const LocalDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// One contribution's place in the input order: its date key and the rank of
// its record type as one number, the next eight bytes of its order key as
// another. Most comparisons end there; ties compare the whole keys.
struct CoreOrderItem {
    std::uint64_t head;
    std::uint64_t next;
    int index;
};

// Record types are few: they are ranked by their bytes once, so that a
// comparison never reads past them.
class CoreRecordTypeRanks {
public:
    explicit CoreRecordTypeRanks(std::size_t expected) : types_(16), typeOf_() {
        typeOf_.reserve(expected);
    }

    // Adds the next contribution's item; `key` is its input order key.
    CoreOrderItem item(QByteArrayView key, int index) {
        // The key is the date key's four bytes, the record type, a zero byte,
        // then the rest.
        const auto* typeEnd =
            static_cast<const char*>(std::memchr(key.data() + 4, 0, key.size() - 4));
        const qsizetype restStart = typeEnd - key.data() + 1;
        typeOf_.push_back(types_.intern(key.sliced(4, restStart - 5)));
        std::uint64_t date = 0;
        for (qsizetype b = 0; b < 4; ++b) {
            date = (date << 8) | static_cast<unsigned char>(key[b]);
        }
        std::uint64_t next = 0;
        for (qsizetype b = restStart; b < restStart + 8; ++b) {
            next = (next << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0U);
        }
        return CoreOrderItem{date << 32, next, index};
    }

    // Puts each type's rank into the items made, in the order they were made.
    void rank(std::vector<CoreOrderItem>& items) const {
        std::vector<int> byBytes(static_cast<std::size_t>(types_.count()));
        for (std::size_t t = 0; t < byBytes.size(); ++t) {
            byBytes[t] = static_cast<int>(t);
        }
        std::sort(byBytes.begin(), byBytes.end(),
                  [this](int a, int b) { return types_.key(a).compare(types_.key(b)) < 0; });
        std::vector<std::uint64_t> rankOf(byBytes.size());
        for (std::size_t r = 0; r < byBytes.size(); ++r) {
            rankOf[static_cast<std::size_t>(byBytes[r])] = r;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].head |= rankOf[static_cast<std::size_t>(typeOf_[i])];
        }
    }

private:
    CoreKeyInterner types_;
    std::vector<int> typeOf_;
};

// Sorts the items into the engine's input order; the compact text breaks
// the last ties so that even conflicting repeats are met in one order.
void sortCoreOrderItems(std::vector<CoreOrderItem>& items,
                        const QList<CoreFinancialContribution>& contributions) {
    const auto less = [&contributions](const CoreOrderItem& a, const CoreOrderItem& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.next != b.next) {
            return a.next < b.next;
        }
        const CoreFinancialContribution& ca = contributions[a.index];
        const CoreFinancialContribution& cb = contributions[b.index];
        const int byKey = ca.inputOrderKey().compare(cb.inputOrderKey());
        return byKey != 0 ? byKey < 0 : ca.compactJson() < cb.compactJson();
    };
    // Callers that run many requests over one list often hand it over sorted.
    if (!std::is_sorted(items.begin(), items.end(), less)) {
        std::sort(items.begin(), items.end(), less);
    }
}

}  // namespace

QList<CoreFinancialContribution> CoreMetricsBatch::inInputOrder(
    const QList<CoreFinancialContribution>& contributions) {
    CoreRecordTypeRanks types(static_cast<std::size_t>(contributions.size()));
    std::vector<CoreOrderItem> items;
    items.reserve(static_cast<std::size_t>(contributions.size()));
    for (qsizetype i = 0; i < contributions.size(); ++i) {
        items.push_back(types.item(contributions[i].inputOrderKey(), static_cast<int>(i)));
    }
    types.rank(items);
    sortCoreOrderItems(items, contributions);
    QList<CoreFinancialContribution> sorted;
    sorted.reserve(contributions.size());
    for (const CoreOrderItem& item : items) {
        sorted.append(contributions[item.index]);
    }
    return sorted;
}

struct CoreMetricsBatch::Prepared {
    using CoreDecisionSlot = core_metrics_internal::CoreDecisionSlot;

    explicit Prepared(CoreMetricsRequest request) : shape(std::move(request)) {}

    CoreMetricsRequest shape;
    // The contributions in input order, pointing into the batch's own list,
    // and what is known of each, in the same order.
    std::vector<const CoreFinancialContribution*> sorted;
    std::vector<CoreFact> facts;
    // Where each one's texts lie, for a batch calculated once (else empty):
    // its calculation keeps its decisions and traces as rows.
    std::vector<core_metrics_internal::CoreTexts> texts;
    bool keepsRows = false;
    // Equal ranks: equal in the input order (date key through contribution id).
    std::vector<int> rank;
    int traceKeyCount = 0;
    int aggregationKeyCount = 0;
    std::optional<CoreMetricFailure> failure;

    // Positions in `sorted` of the first contribution of each id and of the
    // identical repeats after it.
    std::vector<int> kept;
    std::vector<int> repeats;
    // Kept contributions (positions in `kept`) that can flag a payout gap or
    // a coverage period.
    std::vector<int> coverageGraded;

    // Filled up front for many periods; missing slots are made when needed.
    std::vector<std::optional<CoreDecisionSlot>> outside;
    std::vector<std::optional<CoreDecisionSlot>> inside;
    std::vector<std::optional<CoreDecisionSlot>> repeated;
    // The compact texts of the sorted input as one JSON array.
    QByteArray sortedArrayJson;
};

CoreMetricsBatch::CoreMetricsBatch(const QList<CoreFinancialContribution>& contributions,
                                   const CoreMetricsRequest& shape, Reuse reuse)
    : contributions_(contributions), d_(std::make_unique<Prepared>(shape)) {
    Prepared& p = *d_;
    // Read through a constant view only: the list shares its elements with the
    // caller's, and a writable access would copy every one of them.
    const QList<CoreFinancialContribution>& list = contributions_;
    const CoreMetricsContext ctx = coreMetricsContext(p.shape);
    const auto n = static_cast<std::size_t>(list.size());
    const bool estimatedFeeMetric =
        ctx.metric == CoreMetric::grossRevenue || ctx.metric == CoreMetric::accommodationRevenue ||
        ctx.metric == CoreMetric::unitemizedRevenue || ctx.metric == CoreMetric::platformFees ||
        ctx.metric == CoreMetric::totalRecordedCosts;

    // 1. Every contribution once, in the list's own order (the order its
    // records lie in memory): its place in the input order and its facts.
    std::vector<CoreOrderItem> items;
    items.reserve(n);
    std::vector<CoreFact> facts;
    facts.reserve(n);
    std::vector<CoreTexts> texts;
    p.keepsRows = reuse == Reuse::once;
    if (p.keepsRows) {
        texts.reserve(n);
        p.texts.reserve(n);
    }
    CoreRecordTypeRanks types(n);
    CoreKeyInterner traceKeys(n);
    CoreKeyInterner aggregationKeys(n);
    CoreKeyInterner ids(n);
    for (std::size_t i = 0; i < n; ++i) {
        prefetchAhead(
            list, static_cast<qsizetype>(i),
            [](const CoreFinancialContribution& c) { c.prefetchWholeBody(); },
            [&ctx, reuse](const CoreFinancialContribution& c) {
                c.prefetchKeys();
                if (reuse == Reuse::once) {
                    c.prefetchTraceRecord(requiresRentalUseAmount(ctx, c));
                }
            });
        const CoreFinancialContribution& c = list[static_cast<qsizetype>(i)];
        items.push_back(types.item(c.inputOrderKey(), static_cast<int>(i)));
        const Eligibility e = scopeEligibility(ctx, c);
        const int k1 = coefficient(ctx.metric, c);
        const bool archived = archiveExcluded(ctx, c);
        const bool couldAffect =
            c.state() != CoreContributionState::duplicate &&
            c.state() != CoreContributionState::rolledBack && !archived && e.eligible &&
            (c.state() == CoreContributionState::unreviewed ||
             c.treatment().kind() == FinancialTreatmentKind::unknown || k1 != 0);
        const bool traceRentalUse = requiresRentalUseAmount(ctx, c);
        if (reuse == Reuse::once) {
            const FinanceContractResult<FinancialTraceRecord>& record =
                c.traceRecord(traceRentalUse);
            const QByteArray& compactJson = c.compactJson();
            const QByteArray& decisionHead = c.decisionHeadMembers();
            const QByteArray& decisionTail = c.decisionTailMembers();
            texts.push_back(CoreTexts{
                .compactJson = compactJson.constData(),
                .compactJsonSize = static_cast<std::int32_t>(compactJson.size()),
                .decisionHeadSize = static_cast<std::int32_t>(decisionHead.size()),
                .decisionTailSize = static_cast<std::int32_t>(decisionTail.size()),
                .decisionHead = decisionHead.constData(),
                .decisionTail = decisionTail.constData(),
                .amount = &c.amount(),
                .trace = record ? record->row(TraceReason::excludedTreatment, c.amount())
                                : FinancialTraceRow{nullptr, &c.amount(), nullptr, 0, 0, 0,
                                                    TraceReason::excludedTreatment}});
        }
        facts.push_back(CoreFact{
            .dateStart = coreYmd(c.dateKey()),
            .dateEnd = coreYmd(c.effectiveDate() ? *c.effectiveDate() : c.coveragePeriod()->end()),
            .traceKey = traceKeys.intern(c.traceKey()),
            .aggregationKey = aggregationKeys.intern(c.aggregationKey()),
            .idKey = ids.intern(c.contributionIdKey()),
            .within = outlineWithinPeriod(ctx, c, e),
            .outsideReason = outlineOutsidePeriod(c).reason,
            .eligibility = e,
            .coefficient = static_cast<std::int8_t>(k1),
            .inPortfolio = c.projection().portfolioId() == ctx.scope.portfolioId(),
            .currencyRefusedWithin = couldAffect && c.amount().currencyCode() != p.shape.currency(),
            .estimatedFee = estimatedFeeMetric && k1 != 0 && c.componentId() &&
                            c.componentId()->endsWith(QLatin1StringView("_estimated")),
            .netPayout = isTreatment(c, "net_rental_payout"),
            .hasCoverage = c.coveragePeriod().has_value(),
            .archiveExcluded = archived,
            .traceRentalUse = traceRentalUse});
    }
    types.rank(items);
    sortCoreOrderItems(items, list);
    p.traceKeyCount = traceKeys.count();
    p.aggregationKeyCount = aggregationKeys.count();

    // 2. The input order, each with its rank in it. The first contribution of
    // each id is kept, identical repeats after it are set aside.
    p.sorted.reserve(n);
    p.facts.reserve(n);
    p.rank.reserve(n);
    std::vector<int> firstById(static_cast<std::size_t>(ids.count()), -1);
    for (std::size_t i = 0; i < n; ++i) {
        const CoreOrderItem& item = items[i];
        const CoreFinancialContribution& c = list[item.index];
        const bool sameAsPrevious = i > 0 && item.head == items[i - 1].head &&
                                    item.next == items[i - 1].next &&
                                    c.inputOrderKey() == p.sorted.back()->inputOrderKey();
        p.sorted.push_back(&c);
        p.facts.push_back(facts[static_cast<std::size_t>(item.index)]);
        if (reuse == Reuse::once) {
            p.texts.push_back(texts[static_cast<std::size_t>(item.index)]);
        }
        p.rank.push_back(i == 0 ? 0 : p.rank.back() + (sameAsPrevious ? 0 : 1));
        const CoreFact& f = p.facts.back();
        if (!f.inPortfolio) {
            p.failure = coreMetricRejected(CoreMetricFailureCode::invalidContribution,
                                           kCoreMetricsEngineOperation, {c.contributionId()})
                            .error();
            return;
        }
        int& first = firstById[static_cast<std::size_t>(f.idKey)];
        if (first < 0) {
            first = static_cast<int>(i);
            if (f.netPayout || f.hasCoverage) {
                p.coverageGraded.push_back(static_cast<int>(p.kept.size()));
            }
            p.kept.push_back(static_cast<int>(i));
        } else if (p.sorted[static_cast<std::size_t>(first)]->compactJson() != c.compactJson()) {
            p.failure = coreMetricRejected(CoreMetricFailureCode::duplicateConflict,
                                           kCoreMetricsEngineOperation, {c.contributionId()})
                            .error();
            return;
        } else {
            p.repeats.push_back(static_cast<int>(i));
        }
    }

    if (reuse == Reuse::once) {
        return;
    }
    // 3. Decisions and traces for every period at once.
    const int shapeStart = coreYmd(ctx.range.start());
    const int shapeEnd = coreYmd(ctx.range.end());
    const std::size_t keptCount = p.kept.size();
    p.outside.resize(keptCount);
    p.inside.resize(keptCount);
    for (std::size_t k = 0; k < keptCount; ++k) {
        const auto i = static_cast<std::size_t>(p.kept[k]);
        const CoreFinancialContribution& c = *p.sorted[i];
        const CoreFact& f = p.facts[i];
        p.outside[k] = coreDecisionSlot(ctx, decisionOf(c, {f.outsideReason}), true);
        if (f.isWithin(shapeStart, shapeEnd)) {
            p.inside[k] = coreDecisionSlot(ctx, decisionOf(c, f.within), true);
        }
    }
    p.repeated.reserve(p.repeats.size());
    for (const int i : p.repeats) {
        p.repeated.push_back(
            coreDecisionSlot(ctx,
                             CoreContributionDecision::excluded(
                                 *p.sorted[static_cast<std::size_t>(i)], Reason::duplicate),
                             true));
    }
    qsizetype size = 2;
    for (const CoreFinancialContribution* c : p.sorted) {
        size += c->compactJson().size() + 1;
    }
    p.sortedArrayJson.reserve(size);
    p.sortedArrayJson.append('[');
    for (std::size_t i = 0; i < p.sorted.size(); ++i) {
        if (i > 0) {
            p.sortedArrayJson.append(',');
        }
        p.sortedArrayJson.append(p.sorted[i]->compactJson());
    }
    p.sortedArrayJson.append(']');
}

CoreMetricsBatch::~CoreMetricsBatch() = default;

QList<CoreFinancialContribution> CoreMetricsBatch::sorted() const {
    QList<CoreFinancialContribution> sorted;
    sorted.reserve(static_cast<qsizetype>(d_->sorted.size()));
    for (const CoreFinancialContribution* c : d_->sorted) {
        sorted.append(*c);
    }
    return sorted;
}

CoreMetricResult<CoreFinancialMetricCalculation> CoreMetricsBatch::calculate(
    const CoreMetricsRequest& request) const {
    if (!sameCoreShape(request, d_->shape)) {
        return CoreMetricsBatch(contributions_, request, Reuse::once).calculate(request);
    }
    const Prepared& p = *d_;
    if (p.failure) {
        return std::unexpected(*p.failure);
    }
    const CoreMetricsContext ctx = coreMetricsContext(request);
    const FinancialMetricRequest& metricRequest = request.metricRequest();
    // Without decisions and traces prepared up front, they are kept as rows and
    // made into objects only for a caller that reads them. Else the few not
    // prepared are made here, each kind in one arena; `made` never grows past
    // what is reserved, so its slots stay where they are.
    const bool asRows = p.keepsRows;
    const std::size_t keptCount = p.kept.size();
    const std::size_t entryCount = keptCount + p.repeats.size();
    std::shared_ptr<CoreRowOwner> rowOwner;
    if (asRows) {
        rowOwner = std::make_shared<CoreRowOwner>();
        rowOwner->contributions = contributions_;
    }
    CoreContributionDecision::Arena decisionArena(asRows ? 0 : entryCount);
    FinancialTraceArena traceArena(asRows ? 0 : entryCount);
    std::vector<CoreDecisionSlot> made;
    made.reserve(asRows ? 0 : entryCount + keptCount);
    const auto slot = [&](const std::optional<CoreDecisionSlot>& prepared, auto decide) {
        return prepared ? &*prepared
                        : &made.emplace_back(coreDecisionSlot(ctx, decide(), false, &traceArena));
    };
    const auto slotEntry = [](const CoreDecisionSlot* s) {
        const CoreContributionDecision& d = s->decision;
        CoreEntry entry{};
        entry.slot = s;
        entry.decision.contribution = &d.contribution();
        entry.decision.applicableAmount = d.applicableAmount() ? &*d.applicableAmount() : nullptr;
        entry.decision.reason = d.reason();
        entry.decision.operation = d.operation();
        return entry;
    };

    // One decision per contribution: kept ones in input order, then repeats.
    const int rangeStart = coreYmd(ctx.range.start());
    const int rangeEnd = coreYmd(ctx.range.end());
    std::vector<CoreEntry> entries;
    entries.reserve(entryCount);
    for (std::size_t k = 0; k < keptCount; ++k) {
        const int i = p.kept[k];
        const CoreFinancialContribution& c = *p.sorted[static_cast<std::size_t>(i)];
        const CoreFact& f = p.facts[static_cast<std::size_t>(i)];
        const bool within = f.isWithin(rangeStart, rangeEnd);
        if (within && f.currencyRefusedWithin) {
            return coreMetricRejected(CoreMetricFailureCode::currencyMismatch,
                                      kCoreMetricsEngineOperation, {c.contributionId()});
        }
        CoreEntry entry{};
        if (asRows) {
            const CoreDecisionOutline outline =
                within ? f.within : CoreDecisionOutline{f.outsideReason};
            const Money* amount = nullptr;
            if (outline.operation != CoreMetricOperation::none) {
                amount = outline.rentalUseAmount
                             ? &rowOwner->amounts.emplace_back(
                                   *c.stageBResult()->rentalUseAmount())
                             : p.texts[static_cast<std::size_t>(i)].amount;
            }
            entry.decision = coreDecisionRow(c, p.texts[static_cast<std::size_t>(i)],
                                             outline.reason, outline.operation, amount);
        } else {
            entry = slotEntry(
                within ? slot(p.inside[k], [&] { return decisionOf(c, f.within, &decisionArena); })
                       : slot(p.outside[k], [&] {
                             return decisionOf(c, {f.outsideReason}, &decisionArena);
                         }));
        }
        entry.rank = p.rank[static_cast<std::size_t>(i)];
        entry.reasonOrder = reasonTextOrder(entry.decision.reason);
        entry.sortedIndex = i;
        entry.keptIndex = static_cast<int>(k);
        entries.push_back(entry);
    }
    for (std::size_t r = 0; r < p.repeats.size(); ++r) {
        const int i = p.repeats[r];
        const CoreFinancialContribution& c = *p.sorted[static_cast<std::size_t>(i)];
        CoreEntry entry{};
        if (asRows) {
            entry.decision = coreDecisionRow(c, p.texts[static_cast<std::size_t>(i)],
                                             Reason::duplicate, CoreMetricOperation::none, nullptr);
        } else {
            entry = slotEntry(slot(p.repeated[r], [&] {
                return CoreContributionDecision::excluded(c, Reason::duplicate, &decisionArena);
            }));
        }
        entry.rank = p.rank[static_cast<std::size_t>(i)];
        entry.reasonOrder = reasonTextOrder(Reason::duplicate);
        entry.sortedIndex = i;
        entry.keptIndex = -1;
        entries.push_back(entry);
    }
    // Kept and repeated contributions each come in input order, which the
    // natural order refines: merging the two runs sorts the decisions.
    std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keptCount),
                       entries.end(), coreEntryLess);

    // One counted amount per aggregation identity: later inclusions of an
    // identity already counted become duplicates.
    std::vector<char> counted(static_cast<std::size_t>(p.aggregationKeyCount), 0);
    bool replacedAny = false;
    for (CoreEntry& entry : entries) {
        if (!isIncluded(entry.decision.reason)) {
            continue;
        }
        const CoreFact& f = p.facts[static_cast<std::size_t>(entry.sortedIndex)];
        char& seen = counted[static_cast<std::size_t>(f.aggregationKey)];
        if (seen) {
            const CoreFinancialContribution& c =
                *p.sorted[static_cast<std::size_t>(entry.sortedIndex)];
            if (asRows) {
                entry.decision =
                    coreDecisionRow(c, p.texts[static_cast<std::size_t>(entry.sortedIndex)],
                                    Reason::duplicate, CoreMetricOperation::none, nullptr);
            } else {
                const CoreEntry replaced = slotEntry(&made.emplace_back(coreDecisionSlot(
                    ctx, CoreContributionDecision::excluded(c, Reason::duplicate, &decisionArena),
                    false, &traceArena)));
                entry.slot = replaced.slot;
                entry.decision = replaced.decision;
            }
            entry.reasonOrder = reasonTextOrder(Reason::duplicate);
            replacedAny = true;
        } else {
            seen = 1;
        }
    }
    if (replacedAny) {
        std::stable_sort(entries.begin(), entries.end(), coreEntryLess);
    }

    // The exact sum: in 64 bits while it fits, else as a big integer.
    std::int64_t fastSum = 0;
    bool fits = true;
    for (const CoreEntry& entry : entries) {
        const CoreDecisionRow& d = entry.decision;
        if (d.applicableAmount && d.operation != CoreMetricOperation::none) {
            const std::int64_t units = d.applicableAmount->minorUnits();
            fits = fits && !(d.operation == CoreMetricOperation::subtract
                                 ? __builtin_sub_overflow(fastSum, units, &fastSum)
                                 : __builtin_add_overflow(fastSum, units, &fastSum));
        }
    }
    base::BigInteger sum = fastSum;
    if (!fits) {
        sum = 0;
        for (const CoreEntry& entry : entries) {
            const CoreDecisionRow& d = entry.decision;
            if (d.applicableAmount && d.operation != CoreMetricOperation::none) {
                const base::BigInteger units = toBigInt(d.applicableAmount->minorUnits());
                sum += d.operation == CoreMetricOperation::subtract ? base::BigInteger(-units)
                                                                    : units;
            }
        }
    }
    const ScalarResult<Money> total =
        Money::fromBigIntMinorUnits(request.currency(), sum, QStringLiteral("core_metrics_sum"));
    if (!total) {
        return coreMetricRejected(CoreMetricFailureCode::overflow, kCoreMetricsEngineOperation);
    }

    // Grading.
    CoreMetricsGrading grading;
    const bool estimatedFeeMetric =
        ctx.metric == CoreMetric::grossRevenue || ctx.metric == CoreMetric::accommodationRevenue ||
        ctx.metric == CoreMetric::unitemizedRevenue || ctx.metric == CoreMetric::platformFees ||
        ctx.metric == CoreMetric::totalRecordedCosts;
    for (const CoreEntry& entry : entries) {
        const CoreDecisionRow& d = entry.decision;
        const CoreFinancialContribution& c = *d.contribution;
        switch (d.reason) {
            case Reason::unreviewed:
            case Reason::unknownTreatment:
                grading.unreviewedIds.append(c.contributionId());
                break;
            case Reason::incompleteRentalUse:
                grading.rentalUseIds.append(c.contributionId());
                break;
            case Reason::retainedSharedExcluded:
                grading.retainedSharedExcluded = true;
                if (p.facts[static_cast<std::size_t>(entry.sortedIndex)].coefficient != 0) {
                    grading.rentalUseIds.append(c.contributionId());
                }
                break;
            default:
                break;
        }
        if (estimatedFeeMetric && d.applicableAmount && entry.keptIndex >= 0 &&
            p.facts[static_cast<std::size_t>(entry.sortedIndex)].estimatedFee) {
            grading.estimatedFees = true;
        }
    }
    grading.unreviewedIds = sortedDistinctIds(std::move(grading.unreviewedIds));
    grading.rentalUseIds = sortedDistinctIds(std::move(grading.rentalUseIds));
    const bool payoutGapMetric =
        ctx.metric == CoreMetric::grossRevenue || ctx.metric == CoreMetric::unitemizedRevenue ||
        ctx.metric == CoreMetric::totalRecordedCosts ||
        ctx.metric == CoreMetric::accommodationRevenue ||
        ctx.metric == CoreMetric::cleaningFeesCollected ||
        ctx.metric == CoreMetric::otherQualifyingIncome || ctx.metric == CoreMetric::platformFees;
    // Repeats share their first's content, so the kept list answers for the whole input.
    for (const int k : p.coverageGraded) {
        const CoreFact& f = p.facts[static_cast<std::size_t>(p.kept[static_cast<std::size_t>(k)])];
        const bool eligible = f.eligibility.eligible;
        const bool overlaps = f.overlaps(rangeStart, rangeEnd);
        if (payoutGapMetric && f.netPayout && overlaps && eligible && !f.archiveExcluded) {
            grading.payoutGap = true;
        }
        if (f.hasCoverage) {
            grading.anyCoverage = true;
            if (overlaps && !f.isWithin(rangeStart, rangeEnd) && eligible && f.coefficient != 0) {
                grading.straddlingCoverage = true;
            }
        }
    }
    grading.unknown = request.inputCoverage() == CoreInputCoverage::unknown;
    grading.incomplete = grading.payoutGap ||
                         request.inputCoverage() == CoreInputCoverage::incomplete ||
                         grading.straddlingCoverage;
    grading.partialPeriod =
        metricRequest.resolvedPeriod().completeness() == PeriodCompleteness::partial;
    const QString quality = coreMetricsQuality(grading, sum);
    QList<FinancialNotice> notices = coreMetricsNotices(ctx, grading);
    QList<FinancialAssumption> assumptions = coreMetricsAssumptions(ctx, grading);

    // Traces: included ones first, one per key.
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    std::vector<FinancialTraceRow> includedRows;
    std::vector<FinancialTraceRow> excludedRows;
    const auto includedCount =
        std::count_if(entries.cbegin(), entries.cend(),
                      [](const CoreEntry& e) { return isIncluded(e.decision.reason); });
    if (asRows) {
        includedRows.reserve(static_cast<std::size_t>(includedCount));
        excludedRows.reserve(entries.size() - static_cast<std::size_t>(includedCount));
    } else {
        included.reserve(includedCount);
        excluded.reserve(static_cast<qsizetype>(entries.size()) - includedCount);
    }
    std::vector<char> traced(static_cast<std::size_t>(p.traceKeyCount), 0);
    for (const bool includedPass : {true, false}) {
        for (const CoreEntry& entry : entries) {
            if (isIncluded(entry.decision.reason) != includedPass) {
                continue;
            }
            const CoreFact& f = p.facts[static_cast<std::size_t>(entry.sortedIndex)];
            const auto sorted = static_cast<std::size_t>(entry.sortedIndex);
            if (asRows ? !p.texts[sorted].trace.record : !entry.slot->trace) {
                const FinanceContractFailureCode code =
                    asRows ? entry.decision.contribution->traceRecord(f.traceRentalUse)
                                 .error()
                                 .code()
                           : entry.slot->traceFailure;
                return coreMetricRejected(CoreMetricFailureCode::invalidResult,
                                          kCoreMetricsEngineOperation, {base::enumText(code)});
            }
            char& seen = traced[static_cast<std::size_t>(f.traceKey)];
            if (seen) {
                continue;
            }
            seen = 1;
            if (asRows) {
                (includedPass ? includedRows : excludedRows)
                    .push_back(coreTraceRow(entry.decision, p.texts[sorted]));
            } else {
                (includedPass ? included : excluded).append(*entry.slot->trace);
            }
        }
    }

    // The result id digests the request and the whole sorted input.
    JsonDigestWriter digest;
    digest.beginObject();
    digest.member("request", request.toJson());
    digest.key("contributions");
    if (!p.sortedArrayJson.isEmpty()) {
        digest.compactValue(p.sortedArrayJson);
    } else {
        digest.beginArray();
        constexpr std::size_t kCompactJsonDistance = 8;
        for (std::size_t i = 0; i < p.texts.size(); ++i) {
            if (i + kCompactJsonDistance < p.texts.size()) {
                const CoreTexts& ahead = p.texts[i + kCompactJsonDistance];
                prefetchLines(ahead.compactJson, ahead.compactJsonSize);
            }
            digest.compactValue(p.texts[i].compactJsonText());
        }
        digest.endArray();
    }
    digest.endObject();
    const QString resultId = QStringLiteral("core-metric-result:") + digest.finishHex().left(32);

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
                                    .contributions = std::move(included),
                                    .exclusions = std::move(excluded),
                                    .contributionRows = std::move(includedRows),
                                    .exclusionRows = std::move(excludedRows),
                                    .rowOwner = rowOwner});
    if (!result) {
        return coreMetricRejected(CoreMetricFailureCode::invalidResult, kCoreMetricsEngineOperation,
                                  {base::enumText(result.error().code())});
    }
    if (asRows) {
        std::vector<CoreDecisionRow> decisionRows;
        decisionRows.reserve(entries.size());
        for (const CoreEntry& entry : entries) {
            decisionRows.push_back(entry.decision);
        }
        return CoreFinancialMetricCalculation(request, std::move(*result), std::move(decisionRows),
                                              std::move(rowOwner));
    }
    QList<CoreContributionDecision> decisions;
    decisions.reserve(static_cast<qsizetype>(entries.size()));
    for (const CoreEntry& entry : entries) {
        decisions.append(entry.slot->decision);
    }
    return CoreFinancialMetricCalculation(request, std::move(*result), std::move(decisions));
}

}  // namespace corvel::engine
