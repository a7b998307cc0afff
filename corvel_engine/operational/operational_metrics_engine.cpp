#include "corvel_engine/operational/operational_metrics_engine.h"

#include "corvel_engine/results/iso_date_text.h"

#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/results/utf8_code_unit_order.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <expected>
#include <tuple>

namespace corvel::engine {

namespace {

using Failure = OperationalMetricFailure;
using Code = OperationalMetricFailureCode;
using State = OperationalRecordState;

QByteArray decisionText(const base::JsonObject& decision) {
    return base::writeCompactJson(decision);
}

std::unexpected<Failure> rejected(Code code, const char* operation, QList<QString> ids = {}) {
    return operationalRejected(code, operation, std::move(ids));
}

QString hashId(const char* prefix, const QString& text) {
    return QString::fromLatin1(prefix) + fingerprintDigest(text).left(32);
}

QString warningKey(const char* suffix) {
    return QStringLiteral("finance.operational_metrics.warning.") + QString::fromLatin1(suffix);
}

FinancialNotice notice(const char* code, const char* warningSuffix) {
    // Codes and keys are the engine's own constants.
    return FinancialNotice::create({}, QString::fromLatin1(code), warningKey(warningSuffix))
        .value();
}

FinancialAssumption assumption(const char* code) {
    return FinancialAssumption::create(QString::fromLatin1(code),
                                       QStringLiteral("finance.operational_metrics.assumption.") +
                                           QString::fromLatin1(code))
        .value();
}

// Traces carry ids the engine derives from input ids ("night-" + property id
// and the like); one that grows past a stable id's length ends the calculation.
std::expected<FinancialTrace, Failure> makeTrace(const FinancialTraceFields& fields) {
    FinanceContractResult<FinancialTrace> trace = FinancialTrace::create(fields);
    if (!trace) {
        return rejected(Code::invalidResult, "operational_metrics_calculate",
                        {base::enumText(trace.error().code())});
    }
    return std::move(*trace);
}

// ---------------------------------------------------------------------------
// Working records.

struct StayAggregate {
    mpz_class count = 0;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<QByteArray> decisions;
    bool incomplete = false;
};

struct MoneyAggregate {
    std::optional<Money> money;
    QString quality;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<FinancialNotice> notices;
    QList<FinancialAssumption> assumptions;
    QList<QByteArray> decisions;
};

struct BuildResult {
    std::optional<FinancialValue> value;
    QString quality;
    QList<FinancialNotice> notices;
    QList<FinancialAssumption> assumptions;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<QByteArray> decisions;
};

template <typename T>
using Built = std::expected<T, Failure>;

// What every builder reads.
struct Context {
    const OperationalMetricsRequest& request;
    const FinancialMetricRequest& metric;
    const ResolvedFinancialScope& scope;
    InclusiveDateRange period;
    bool excludeArchived;
    FinancialScopeKind scopeKind;
    const CalculationVersion& version;

    bool propertyInScope(const QString& propertyId) const {
        return std::ranges::binary_search(scope.propertyIds(), propertyId);
    }
    bool groupInScope(const QString& groupId) const {
        return std::ranges::binary_search(scope.groupIds(), groupId);
    }
};

template <typename T>
void appendAll(QList<T>& to, const QList<T>& from) {
    to.append(from);
}

// ---------------------------------------------------------------------------
// Stays.

Built<StayAggregate> bookedNightAggregate(const Context& ctx,
                                          const QList<OperationalStayRecord>& stays) {
    StayAggregate aggregate;
    // The stays sharing one listing's night.
    struct Night {
        std::optional<LocalDate> date;
        QList<qsizetype> stays;
    };
    QHash<QString, Night> nightStays;
    for (qsizetype i = 0; i < stays.size(); ++i) {
        const OperationalStayRecord& stay = stays[i];
        const bool inScope =
            stay.portfolioId() == ctx.scope.portfolioId() && ctx.propertyInScope(stay.propertyId());
        const bool archived = stay.propertyArchived() && ctx.excludeArchived;
        const bool accepted = stay.state() == State::accepted;
        if (inScope && stay.state() == State::unreviewed) {
            aggregate.incomplete = true;
        }
        std::int64_t candidates = 0;
        if (inScope && !archived && accepted) {
            const StayNightRange& nights = stay.nightRange();
            const LocalDate lastNight = nights.checkOutDate().addDays(-1).value();
            const LocalDate first = std::max(nights.checkInDate(), ctx.period.start());
            const LocalDate last = std::min(lastNight, ctx.period.end());
            if (first <= last) {
                for (const LocalDate& night : LocalDateSequence(first, first.daysUntil(last) + 1)) {
                    Night& entry = nightStays[stay.propertyId() + u':' + isoDateText(night)];
                    entry.date = night;
                    entry.stays.append(i);
                    ++candidates;
                }
            }
        }
        QString reason;
        TraceReason traceReason = TraceReason::excludedUnconfirmed;
        if (candidates >= 1) {
            reason = QStringLiteral("eligible_nights");
        } else if (!inScope) {
            reason = QStringLiteral("outside_scope");
            traceReason = TraceReason::excludedOutsideScope;
        } else if (archived) {
            reason = QStringLiteral("archived_excluded");
            traceReason = TraceReason::excludedArchived;
        } else if (accepted) {
            reason = QStringLiteral("outside_period");
            traceReason = TraceReason::excludedOutsidePeriod;
        } else {
            reason = base::enumText(stay.state());
            traceReason = stay.state() == State::duplicate ? TraceReason::excludedDuplicate
                                                           : TraceReason::excludedUnconfirmed;
        }
        aggregate.decisions.append(decisionText({{"input_kind", "stay"},
                                                 {"metric_component", "booked_nights"},
                                                 {"stay_id", stay.stayId()},
                                                 {"included_night_candidates", candidates},
                                                 {"included", candidates > 0},
                                                 {"reason", reason}}));
        if (candidates == 0) {
            auto trace = makeTrace({.calculationVersion = ctx.version,
                                    .effectiveDate = stay.nightRange().checkInDate(),
                                    .identity = ContributionIdentity::direct,
                                    .propertyId = stay.propertyId(),
                                    .reason = traceReason,
                                    .recordId = QStringLiteral("excluded-night-") + stay.stayId(),
                                    .recordType = "stay_night_record",
                                    .importIds = stay.importIds(),
                                    .signedCount = mpz_class(0),
                                    .sourceIds = stay.sourceIds(),
                                    .stayIds = {stay.stayId()}});
            if (!trace) {
                return std::unexpected(trace.error());
            }
            aggregate.excluded.append(std::move(*trace));
        }
    }
    QList<QString> keys = nightStays.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const Night& entry = *nightStays.constFind(key);
        const QList<qsizetype>& indices = entry.stays;
        const OperationalStayRecord& first = stays[indices.first()];
        QList<QString> sourceIds;
        QList<QString> importIds;
        QList<QString> stayIds;
        for (qsizetype index : indices) {
            sourceIds += stays[index].sourceIds();
            importIds += stays[index].importIds();
            stayIds.append(stays[index].stayId());
        }
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = entry.date,
                                .identity = ContributionIdentity::direct,
                                .propertyId = first.propertyId(),
                                .reason = TraceReason::includedDirect,
                                .recordId = QStringLiteral("night-") + first.propertyId() + u'-' +
                                            isoDateText(*entry.date).remove(u'-'),
                                .recordType = "booked_night",
                                .importIds = importIds,
                                .signedCount = mpz_class(1),
                                .sourceIds = sourceIds,
                                .stayIds = stayIds});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        aggregate.included.append(std::move(*trace));
    }
    aggregate.count = mpz_class(static_cast<unsigned long>(keys.size()));
    return aggregate;
}

Built<StayAggregate> completedStayAggregate(const Context& ctx,
                                            const QList<OperationalStayRecord>& stays) {
    StayAggregate aggregate;
    QSet<QString> counted;
    for (const OperationalStayRecord& stay : stays) {
        const bool inScope =
            stay.portfolioId() == ctx.scope.portfolioId() && ctx.propertyInScope(stay.propertyId());
        const LocalDate& checkOut = stay.nightRange().checkOutDate();
        const bool checkoutInPeriod = ctx.period.contains(checkOut);
        const bool archived = stay.propertyArchived() && ctx.excludeArchived;
        const bool accepted = stay.state() == State::accepted;
        if (inScope && stay.state() == State::unreviewed) {
            aggregate.incomplete = true;
        }
        const bool included = stay.completedEligible() && inScope && checkoutInPeriod &&
                              !archived && accepted && !counted.contains(stay.stayId());
        if (included) {
            counted.insert(stay.stayId());
        }
        TraceReason traceReason = TraceReason::includedDirect;
        if (!included) {
            if (!inScope) {
                traceReason = TraceReason::excludedOutsideScope;
            } else if (!checkoutInPeriod) {
                traceReason = TraceReason::excludedOutsidePeriod;
            } else if (archived) {
                traceReason = TraceReason::excludedArchived;
            } else if (accepted) {
                traceReason = TraceReason::excludedUnconfirmed;
            } else if (stay.state() == State::rolledBack) {
                traceReason = TraceReason::excludedDuplicate;
            } else {
                traceReason = TraceReason::excludedUnconfirmed;
            }
        }
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = checkOut,
                                .identity = ContributionIdentity::direct,
                                .propertyId = stay.propertyId(),
                                .reason = traceReason,
                                .recordId = QStringLiteral("completed-") + stay.stayId(),
                                .recordType = "completed_stay",
                                .importIds = stay.importIds(),
                                .signedCount = mpz_class(included ? 1 : 0),
                                .sourceIds = stay.sourceIds(),
                                .stayIds = {stay.stayId()}});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (included ? aggregate.included : aggregate.excluded).append(std::move(*trace));
        const QString reason = included ? QStringLiteral("completed_checkout_in_period")
                               : !stay.completedEligible()
                                   ? QStringLiteral("not_completed_eligible")
                                   : base::enumText(traceReason);
        aggregate.decisions.append(decisionText({{"input_kind", "stay"},
                                                 {"metric_component", "completed_stays"},
                                                 {"stay_id", stay.stayId()},
                                                 {"checkout_date", isoDateText(checkOut)},
                                                 {"included", included},
                                                 {"reason", reason}}));
    }
    aggregate.count = mpz_class(static_cast<unsigned long>(counted.size()));
    return aggregate;
}

Built<BuildResult> countResult(const Context& ctx, const StayAggregate& aggregate,
                               const char* warningSuffix) {
    FinanceContractResult<CountFinancialValue> value = CountFinancialValue::create(aggregate.count);
    if (!value) {
        return rejected(Code::overflow, "operational_count_result");
    }
    BuildResult result;
    if (aggregate.incomplete) {
        result.quality = QStringLiteral("partial");
        result.notices.append(notice("partial", warningSuffix));
    } else {
        result.quality =
            aggregate.count == 0 ? QStringLiteral("true_zero") : QStringLiteral("complete");
    }
    if (ctx.metric.resolvedPeriod().completeness() == PeriodCompleteness::partial) {
        result.notices.append(notice("partial_period", "partial_period"));
    }
    result.value = *value;
    result.included = aggregate.included;
    result.excluded = aggregate.excluded;
    result.decisions = aggregate.decisions;
    return result;
}

BuildResult averageStayLength(const StayAggregate& booked, const StayAggregate& completed) {
    BuildResult result;
    result.included = booked.included + completed.included;
    result.excluded = booked.excluded + completed.excluded;
    result.decisions = booked.decisions + completed.decisions;
    if (booked.incomplete || completed.incomplete) {
        result.quality = QStringLiteral("unavailable");
        result.notices.append(notice("unavailable", "insufficient_stay_coverage"));
    } else if (completed.count == 0) {
        result.quality = QStringLiteral("not_applicable");
        result.notices.append(notice("not_applicable", "zero_completed_stays"));
    } else {
        result.value =
            RatioFinancialValue(ExactRatio::create(booked.count, completed.count).value());
        result.quality =
            booked.count == 0 ? QStringLiteral("true_zero") : QStringLiteral("complete");
        result.assumptions.append(assumption("checkout_date_attribution"));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Money from the core metrics engine.

Built<MoneyAggregate> coreMoneyAggregate(const Context& ctx,
                                         const QList<CoreFinancialContribution>& contributions,
                                         const QString& componentId) {
    const FinancialBasis basis = componentId == QLatin1StringView("gross_revenue") ||
                                         componentId == QLatin1StringView("accommodation_revenue")
                                     ? FinancialBasis::basisIndependent
                                     : ctx.metric.basis();
    const FinanceContractResult<FinancialMetricRequest> componentRequest =
        FinancialMetricRequest::create(
            basis, ctx.metric.calculationVersion(), componentId,
            hashId("op-component:", ctx.metric.requestId() + u':' + componentId),
            ctx.metric.requestedPeriod(), ctx.metric.resolvedPeriod(), ctx.scope);
    if (!componentRequest) {
        return rejected(Code::invalidInput, "operational_component_request", {componentId});
    }
    const CoreMetricResult<CoreMetricsRequest> coreRequest =
        CoreMetricsRequest::create(ctx.request.currency(), ctx.request.financialCoverage(),
                                   *componentRequest, ctx.request.querySnapshotId());
    if (!coreRequest) {
        return rejected(Code::invalidInput, "operational_core_request", {componentId});
    }
    const CoreMetricResult<CoreFinancialMetricCalculation> core =
        CoreMetricsEngine::calculate(contributions, *coreRequest);
    if (!core) {
        Code code = Code::invalidInput;
        if (core.error().code() == CoreMetricFailureCode::currencyMismatch) {
            code = Code::currencyMismatch;
        } else if (core.error().code() == CoreMetricFailureCode::overflow) {
            code = Code::overflow;
        }
        return rejected(code, "operational_core_calculate", core.error().safeIds());
    }
    const FinancialMetricResult& result = core->metricResult();
    MoneyAggregate aggregate;
    if (result.value() && result.value()->asMoney()) {
        aggregate.money = result.value()->asMoney()->money();
    }
    aggregate.quality = result.quality().code();
    aggregate.included = result.contributions();
    aggregate.excluded = result.exclusions();
    aggregate.notices = result.warnings();
    aggregate.assumptions = result.assumptions();
    aggregate.decisions.reserve(core->decisions().size());
    for (const CoreContributionDecision& decision : core->decisions()) {
        QByteArray text;
        CompactJsonBuilder json(text);
        json.beginObject();
        json.key("input_kind");
        json.string(QStringLiteral("financial_contribution"));
        json.key("component_metric_id");
        json.string(componentId);
        decision.appendCompactMembers(json);
        json.endObject();
        aggregate.decisions.append(std::move(text));
    }
    return aggregate;
}

QString effectiveCategory(const std::optional<QString>& categoryId,
                          const std::optional<QString>& treatmentId) {
    if (categoryId) {
        return *categoryId;
    }
    return treatmentId == QStringLiteral("platform_fee")
               ? QStringLiteral("dashboard.platform_fees")
               : QStringLiteral("dashboard.uncategorized");
}

Built<MoneyAggregate> categoryCostAggregate(const Context& ctx,
                                            const QList<CoreFinancialContribution>& contributions,
                                            const QString& categoryId) {
    const bool platformFees = categoryId == QLatin1StringView("dashboard.platform_fees");
    QList<CoreFinancialContribution> selected;
    for (const CoreFinancialContribution& c : contributions) {
        if (effectiveCategory(c.categoryId(), c.treatment().treatmentId()) == categoryId ||
            (platformFees &&
             c.treatment().treatmentId() == QLatin1StringView("net_rental_payout"))) {
            selected.append(c);
        }
    }
    Built<MoneyAggregate> component =
        coreMoneyAggregate(ctx, selected, QStringLiteral("total_recorded_costs"));
    if (!component || !component->money) {
        return component;
    }
    QList<FinancialTrace> kept;
    mpz_class sum = 0;
    for (const FinancialTrace& trace : component->included) {
        if (effectiveCategory(trace.categoryId(), trace.treatmentId()) == categoryId) {
            sum += toBigInt(trace.signedAmount()->minorUnits());
            kept.append(trace);
        }
    }
    const ScalarResult<Money> money = Money::fromBigIntMinorUnits(
        ctx.request.currency(), sum, QStringLiteral("operational_category_sum"));
    if (!money) {
        return rejected(Code::overflow, "operational_category_sum");
    }
    component->included = std::move(kept);
    component->money = *money;
    if (component->quality == QLatin1StringView("complete") ||
        component->quality == QLatin1StringView("true_zero")) {
        component->quality = sum != 0 ? QStringLiteral("complete") : QStringLiteral("true_zero");
    }
    return component;
}

// ---------------------------------------------------------------------------
// Shared and rental-use costs.

FinancialTraceFields financialInputTrace(const Context& ctx, const CoreFinancialContribution& c,
                                         TraceReason reason,
                                         const std::optional<Money>& amount = std::nullopt) {
    const ScopeContributionProjection& p = c.projection();
    ContributionIdentity identity = ContributionIdentity::retainedShared;
    switch (p.identity()) {
        case ScopeContributionIdentity::portfolioOriginal:
            identity = ContributionIdentity::original;
            break;
        case ScopeContributionIdentity::directProperty:
            identity = ContributionIdentity::direct;
            break;
        case ScopeContributionIdentity::allocationShare:
            identity = ContributionIdentity::allocation;
            break;
        default:
            break;
    }
    return FinancialTraceFields{
        .calculationVersion = ctx.version,
        .effectiveDate = c.effectiveDate(),
        .identity = identity,
        .propertyId = p.propertyId(),
        .reason = reason,
        .recordId = p.originalRecordId(),
        .recordType = c.recordType(),
        .allocationLineId = p.allocationLineId(),
        .categoryId = c.categoryId(),
        .componentId = c.componentId(),
        .coveragePeriod = c.coveragePeriod(),
        .importIds = c.importIds(),
        .signedAmount = amount.value_or(c.amount()),
        .sourceIds = c.sourceIds(),
        .sourceRevision = c.sourceRevision(),
        .stageBResultId =
            c.stageBResult() ? std::optional<QString>(c.stageBResult()->resultId()) : std::nullopt,
        .treatmentId = c.treatment().treatmentId()};
}

QString aggregationKey(const CoreFinancialContribution& c) {
    QString key = c.projection().aggregationIdentityKey();
    if (c.componentId()) {
        key += QStringLiteral(":component:") + *c.componentId();
    }
    return key;
}

struct CountedInput {
    const CoreFinancialContribution* contribution;
    Money amount;
};

// Sums the counted inputs and grades the sum by the financial coverage.
Built<MoneyAggregate> moneyFromInputs(const Context& ctx, const QList<CountedInput>& inputs,
                                      bool partial, MoneyAggregate aggregate) {
    mpz_class sum = 0;
    for (const CountedInput& input : inputs) {
        if (input.amount.currencyCode() != ctx.request.currency()) {
            return rejected(Code::currencyMismatch, "operational_money_sum",
                            {input.contribution->contributionId()});
        }
        sum += toBigInt(input.amount.minorUnits());
    }
    const ScalarResult<Money> money = Money::fromBigIntMinorUnits(
        ctx.request.currency(), sum, QStringLiteral("operational_money_sum"));
    if (!money) {
        return rejected(Code::overflow, "operational_money_sum");
    }
    aggregate.money = *money;
    aggregate.quality = sum != 0 ? QStringLiteral("complete") : QStringLiteral("true_zero");
    if (ctx.request.financialCoverage() == CoreInputCoverage::unknown) {
        aggregate.money.reset();
        aggregate.quality = QStringLiteral("unavailable");
        aggregate.notices.append(notice("unavailable", "unknown_financial_coverage"));
    }
    if (partial || ctx.request.financialCoverage() == CoreInputCoverage::incomplete) {
        aggregate.notices.append(notice("partial", "incomplete_financial_coverage"));
        if (aggregate.quality != QLatin1StringView("unavailable")) {
            aggregate.quality = QStringLiteral("partial");
        }
    }
    return aggregate;
}

bool inPeriod(const Context& ctx, const CoreFinancialContribution& c) {
    return c.isWithinPeriod(ctx.period);
}

Built<MoneyAggregate> sharedCostAggregate(const Context& ctx,
                                          const QList<CoreFinancialContribution>& contributions) {
    MoneyAggregate aggregate;
    QList<CountedInput> counted;
    QSet<QString> keys;
    bool partial = false;
    for (const CoreFinancialContribution& c : contributions) {
        const ScopeContributionIdentity identity = c.projection().identity();
        bool inScope = false;
        switch (ctx.scopeKind) {
            case FinancialScopeKind::portfolio:
                inScope = identity == ScopeContributionIdentity::retainedGroupShared ||
                          identity == ScopeContributionIdentity::retainedPortfolioShared;
                break;
            case FinancialScopeKind::propertyGroup:
            case FinancialScopeKind::selectedGroups:
                inScope = identity == ScopeContributionIdentity::retainedGroupShared &&
                          ctx.groupInScope(*c.projection().groupId());
                break;
            case FinancialScopeKind::property:
            case FinancialScopeKind::selectedProperties:
                break;
        }
        QString reason;
        TraceReason traceReason = TraceReason::excludedTreatment;
        bool included = false;
        if (!inPeriod(ctx, c)) {
            reason = QStringLiteral("outside_period");
            traceReason = TraceReason::excludedOutsidePeriod;
        } else if (c.propertyArchived() && ctx.excludeArchived) {
            reason = QStringLiteral("archived_excluded");
            traceReason = TraceReason::excludedArchived;
        } else if (!inScope) {
            reason = QStringLiteral("outside_scope");
            traceReason = TraceReason::excludedOutsideScope;
        } else if (c.state() != CoreContributionState::accepted ||
                   c.treatment().kind() == FinancialTreatmentKind::unknown) {
            reason = QStringLiteral("unreviewed");
            traceReason = TraceReason::excludedUnconfirmed;
            partial = true;
        } else if (c.treatment().operatingExpense() &&
                   c.usage() != CoreContributionUsage::cashOnly) {
            reason = QStringLiteral("included_retained_shared");
            traceReason = TraceReason::includedRetainedShared;
            included = true;
        } else {
            reason = QStringLiteral("not_applicable");
        }
        auto trace = makeTrace(financialInputTrace(ctx, c, traceReason));
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (included ? aggregate.included : aggregate.excluded).append(std::move(*trace));
        aggregate.decisions.append(decisionText({{"input_kind", "financial_contribution"},
                                                 {"metric_id", "shared_unallocated_costs"},
                                                 {"contribution_id", c.contributionId()},
                                                 {"included", included},
                                                 {"reason", reason}}));
        if (included) {
            const QString key = aggregationKey(c);
            if (!keys.contains(key)) {
                keys.insert(key);
                counted.append({&c, c.amount()});
            }
        }
    }
    return moneyFromInputs(ctx, counted, partial, std::move(aggregate));
}

Built<MoneyAggregate> rentalUseCostAggregate(
    const Context& ctx, const QList<CoreFinancialContribution>& contributions) {
    MoneyAggregate aggregate;
    QList<CountedInput> counted;
    QSet<QString> keys;
    bool incomplete = false;
    for (const CoreFinancialContribution& c : contributions) {
        const ScopeContributionProjection& p = c.projection();
        const bool propertyLevel = p.identity() == ScopeContributionIdentity::directProperty ||
                                   p.identity() == ScopeContributionIdentity::allocationShare;
        const bool eligible = propertyLevel && ctx.propertyInScope(*p.propertyId()) &&
                              inPeriod(ctx, c) && c.usage() != CoreContributionUsage::cashOnly &&
                              !(c.propertyArchived() && ctx.excludeArchived) &&
                              c.state() == CoreContributionState::accepted &&
                              c.treatment().kind() == FinancialTreatmentKind::expense;
        const std::optional<StageBRentalUseResult>& stageB = c.stageBResult();
        const bool complete = eligible && stageB &&
                              stageB->state() == StageBCalculationState::complete &&
                              stageB->rentalUseAmount();
        incomplete = incomplete || (eligible && !complete);
        TraceReason traceReason = TraceReason::excludedOutsideScope;
        QString reason = QStringLiteral("not_applicable");
        std::optional<Money> amount;
        if (complete) {
            traceReason = p.identity() == ScopeContributionIdentity::directProperty
                              ? TraceReason::includedDirect
                              : TraceReason::includedAllocation;
            reason = QStringLiteral("included_complete_stage_b");
            amount = stageB->rentalUseAmount();
        } else if (eligible) {
            traceReason = TraceReason::excludedIncompleteRentalUse;
            reason = QStringLiteral("incomplete_stage_b");
        }
        auto trace = makeTrace(financialInputTrace(ctx, c, traceReason, amount));
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (complete ? aggregate.included : aggregate.excluded).append(std::move(*trace));
        aggregate.decisions.append(decisionText(
            base::JsonObject{{"input_kind", "financial_contribution"},
                             {"metric_id", "rental_use_allocated_costs"},
                             {"contribution_id", c.contributionId()},
                             {"included", complete},
                             {"reason", reason},
                             {"stage_b_result_id",
                              stageB ? base::JsonValue(stageB->resultId()) : base::JsonValue()}}));
        if (complete) {
            const QString key = aggregationKey(c);
            if (!keys.contains(key)) {
                keys.insert(key);
                counted.append({&c, *amount});
            }
        }
    }
    Built<MoneyAggregate> summed = moneyFromInputs(ctx, counted, false, std::move(aggregate));
    if (summed && incomplete) {
        summed->quality = QStringLiteral("incomplete_rental_use");
        summed->notices = {notice("incomplete_rental_use", "incomplete_rental_use")};
    }
    return summed;
}

BuildResult moneyResult(MoneyAggregate aggregate) {
    BuildResult result;
    if (aggregate.money) {
        result.value = MoneyFinancialValue(*aggregate.money);
    }
    result.quality = std::move(aggregate.quality);
    result.notices = std::move(aggregate.notices);
    result.assumptions = std::move(aggregate.assumptions);
    result.included = std::move(aggregate.included);
    result.excluded = std::move(aggregate.excluded);
    result.decisions = std::move(aggregate.decisions);
    return result;
}

Built<BuildResult> moneyPerCount(const StayAggregate& stays, const Built<MoneyAggregate>& money,
                                 MetricUnit unit) {
    if (!money) {
        return std::unexpected(money.error());
    }
    const bool perNight = unit == MetricUnit::moneyPerNight;
    BuildResult result;
    result.included = money->included + stays.included;
    result.excluded = money->excluded + stays.excluded;
    result.decisions = money->decisions + stays.decisions;
    if (stays.incomplete) {
        if (perNight) {
            result.quality = QStringLiteral("missing_booked_nights");
            result.notices = {notice("missing_booked_nights", "missing_booked_nights")};
        } else {
            result.quality = QStringLiteral("unavailable");
            result.notices = {notice("unavailable", "missing_completed_stays")};
        }
        return result;
    }
    if (!money->money || (money->quality != QLatin1StringView("complete") &&
                          money->quality != QLatin1StringView("true_zero"))) {
        result.quality = QStringLiteral("unavailable");
        result.notices = {notice("unavailable", "insufficient_financial_coverage")};
        return result;
    }
    if (stays.count == 0) {
        result.quality = QStringLiteral("not_applicable");
        result.notices = {
            notice("not_applicable", perNight ? "zero_booked_nights" : "zero_completed_stays")};
        return result;
    }
    FinanceContractResult<MoneyPerCountFinancialValue> value =
        MoneyPerCountFinancialValue::create(stays.count, *money->money, unit);
    if (!value) {
        return rejected(Code::invalidResult, "operational_money_per_count");
    }
    result.value = *value;
    result.quality =
        money->money->minorUnits() != 0 ? QStringLiteral("complete") : QStringLiteral("true_zero");
    result.notices = money->notices;
    result.assumptions = money->assumptions;
    return result;
}

Built<BuildResult> margin(const Context& ctx, const QList<CoreFinancialContribution>& contributions,
                          const QString& numeratorId) {
    const Built<MoneyAggregate> numerator = coreMoneyAggregate(ctx, contributions, numeratorId);
    if (!numerator) {
        return std::unexpected(numerator.error());
    }
    const Built<MoneyAggregate> denominator =
        coreMoneyAggregate(ctx, contributions, QStringLiteral("gross_revenue"));
    if (!denominator) {
        return std::unexpected(denominator.error());
    }
    BuildResult result;
    result.included = numerator->included + denominator->included;
    result.excluded = numerator->excluded + denominator->excluded;
    result.decisions = numerator->decisions + denominator->decisions;
    if (!numerator->money || !denominator->money) {
        result.quality = QStringLiteral("unavailable");
        result.notices = {notice("unavailable", "insufficient_financial_coverage")};
        return result;
    }
    if (denominator->money->minorUnits() <= 0) {
        result.quality = QStringLiteral("not_applicable");
        result.notices = {notice("not_applicable", "nonpositive_gross_revenue")};
        return result;
    }
    const auto trusted = [](const QString& quality) {
        return quality == QLatin1StringView("complete") ||
               quality == QLatin1StringView("true_zero");
    };
    result.value =
        RatioFinancialValue(ExactRatio::create(toBigInt(numerator->money->minorUnits()),
                                               toBigInt(denominator->money->minorUnits()))
                                .value());
    if (!trusted(numerator->quality) || !trusted(denominator->quality)) {
        result.quality = QStringLiteral("partial");
    } else {
        result.quality = numerator->money->minorUnits() == 0 ? QStringLiteral("true_zero")
                                                             : QStringLiteral("complete");
    }
    result.notices = numerator->notices + denominator->notices;
    result.assumptions = numerator->assumptions + denominator->assumptions;
    return result;
}

// ---------------------------------------------------------------------------
// Nightly accommodation revenue.

struct NightlyAggregate {
    std::optional<Money> money;
    NightlyAccommodationCoverage coverage;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<QByteArray> decisions;
};

Built<NightlyAggregate> nightlyAccommodationAggregate(
    const Context& ctx, const QList<NightlyAccommodationLine>& lines) {
    NightlyAggregate aggregate;
    QSet<QString> seen;
    QSet<NightlyAccommodationProvenance> provenances;
    mpz_class sum = 0;
    for (const NightlyAccommodationLine& line : lines) {
        if (seen.contains(line.lineId())) {
            aggregate.decisions.append(
                decisionText(base::JsonObject{{"input_kind", "nightly_accommodation_line"},
                                              {"line_id", line.lineId()},
                                              {"included", false},
                                              {"reason", "duplicate"}}));
            continue;
        }
        seen.insert(line.lineId());
        const bool inPeriod = ctx.period.contains(line.nightDate());
        const bool inScope =
            line.portfolioId() == ctx.scope.portfolioId() && ctx.propertyInScope(line.propertyId());
        const bool archived = line.propertyArchived() && ctx.excludeArchived;
        const bool accepted = line.state() == State::accepted;
        const bool included = inPeriod && inScope && !archived && accepted;
        if (included) {
            if (line.amount().currencyCode() != ctx.request.currency()) {
                return rejected(Code::currencyMismatch, "nightly_accommodation_sum",
                                {line.lineId()});
            }
            sum += toBigInt(line.amount().minorUnits());
            provenances.insert(line.provenance());
        }
        const TraceReason traceReason = included ? TraceReason::includedDirect
                                        : line.state() == State::rolledBack
                                            ? TraceReason::excludedDuplicate
                                            : TraceReason::excludedUnconfirmed;
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = line.nightDate(),
                                .identity = ContributionIdentity::direct,
                                .propertyId = line.propertyId(),
                                .reason = traceReason,
                                .recordId = line.lineId(),
                                .recordType = "nightly_accommodation_line",
                                .importIds = line.importIds(),
                                .signedAmount = line.amount(),
                                .sourceIds = line.sourceIds(),
                                .stayIds = {line.stayId()}});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (included ? aggregate.included : aggregate.excluded).append(std::move(*trace));
        QString reason;
        if (included) {
            reason = QStringLiteral("included_") + base::enumText(line.provenance());
        } else if (!inPeriod) {
            reason = QStringLiteral("outside_period");
        } else if (!inScope) {
            reason = QStringLiteral("outside_scope");
        } else if (archived) {
            reason = QStringLiteral("archived_excluded");
        } else {
            reason = base::enumText(line.state());
        }
        aggregate.decisions.append(
            decisionText(base::JsonObject{{"input_kind", "nightly_accommodation_line"},
                                          {"line_id", line.lineId()},
                                          {"stay_id", line.stayId()},
                                          {"night_date", isoDateText(line.nightDate())},
                                          {"included", included},
                                          {"reason", reason}}));
    }
    const ScalarResult<Money> money = Money::fromBigIntMinorUnits(
        ctx.request.currency(), sum, QStringLiteral("nightly_accommodation_sum"));
    if (!money) {
        return rejected(Code::overflow, "nightly_accommodation_sum");
    }
    const NightlyAccommodationCoverage requested = ctx.request.nightlyAccommodationCoverage();
    if (requested == NightlyAccommodationCoverage::incomplete ||
        requested == NightlyAccommodationCoverage::unknown || provenances.isEmpty()) {
        aggregate.coverage = requested;
    } else if (requested == NightlyAccommodationCoverage::mixed || provenances.size() > 1) {
        aggregate.coverage = NightlyAccommodationCoverage::mixed;
    } else {
        switch (*provenances.begin()) {
            case NightlyAccommodationProvenance::exact:
                aggregate.coverage = NightlyAccommodationCoverage::exact;
                break;
            case NightlyAccommodationProvenance::userConfirmedExact:
                aggregate.coverage = NightlyAccommodationCoverage::userConfirmedExact;
                break;
            case NightlyAccommodationProvenance::derived:
                aggregate.coverage = NightlyAccommodationCoverage::derived;
                break;
        }
    }
    if (aggregate.coverage != NightlyAccommodationCoverage::incomplete &&
        aggregate.coverage != NightlyAccommodationCoverage::unknown) {
        aggregate.money = *money;
    }
    return aggregate;
}

Built<BuildResult> nightlyAccommodationRate(const Context& ctx, const StayAggregate& booked,
                                            const QList<NightlyAccommodationLine>& lines) {
    const Built<NightlyAggregate> nightly = nightlyAccommodationAggregate(ctx, lines);
    if (!nightly) {
        return std::unexpected(nightly.error());
    }
    BuildResult result;
    result.included = nightly->included + booked.included;
    result.excluded = nightly->excluded + booked.excluded;
    result.decisions = nightly->decisions + booked.decisions;
    const NightlyAccommodationCoverage requested = ctx.request.nightlyAccommodationCoverage();
    if (booked.incomplete) {
        result.quality = QStringLiteral("missing_booked_nights");
        result.notices = {notice("missing_booked_nights", "missing_booked_nights")};
    } else if (requested != NightlyAccommodationCoverage::incomplete &&
               requested != NightlyAccommodationCoverage::unknown && nightly->money) {
        if (booked.count == 0) {
            result.quality = QStringLiteral("not_applicable");
            result.notices = {notice("not_applicable", "zero_booked_nights")};
        } else {
            FinanceContractResult<MoneyPerCountFinancialValue> value =
                MoneyPerCountFinancialValue::create(booked.count, *nightly->money,
                                                    MetricUnit::moneyPerNight);
            if (!value) {
                return rejected(Code::invalidResult, "operational_money_per_count");
            }
            result.value = *value;
            result.quality = nightlyCoverageQualityCode(nightly->coverage);
            if (nightly->coverage == NightlyAccommodationCoverage::mixed) {
                result.notices.append(notice("nightly_mixed", "mixed_nightly_revenue"));
            }
            result.assumptions.append(assumption("night_date_attribution"));
        }
    } else {
        result.quality = QStringLiteral("nightly_incomplete");
        result.notices = {notice("nightly_incomplete", "incomplete_nightly_revenue")};
    }
    return result;
}

// ---------------------------------------------------------------------------
// Incomplete allocations.

Built<BuildResult> incompleteAllocationResult(const Context& ctx,
                                              const QList<IncompleteAllocationRecord>& issues) {
    BuildResult result;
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
                                .signedCount = mpz_class(counts ? 1 : 0)});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        (counts ? result.included : result.excluded).append(std::move(*trace));
        QString reason;
        if (counts) {
            reason = QStringLiteral("included_unique_issue");
        } else if (eligible) {
            reason = QStringLiteral("duplicate_original_expense");
        } else if (!inPeriod) {
            reason = QStringLiteral("outside_period");
        } else if (!inScope) {
            reason = QStringLiteral("outside_scope");
        } else if (archived) {
            reason = QStringLiteral("archived_excluded");
        } else {
            reason = base::enumText(issue.state());
        }
        result.decisions.append(decisionText({{"input_kind", "incomplete_allocation"},
                                              {"issue_id", issue.issueId()},
                                              {"original_expense_id", issue.originalExpenseId()},
                                              {"included", counts},
                                              {"reason", reason}}));
    }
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

// ---------------------------------------------------------------------------
// Dispatch and assembly.

Built<BuildResult> fromMoney(Built<MoneyAggregate> aggregate) {
    if (!aggregate) {
        return std::unexpected(aggregate.error());
    }
    return moneyResult(std::move(*aggregate));
}

Built<BuildResult> build(const Context& ctx, const QList<CoreFinancialContribution>& contributions,
                         const OperationalMetricInputs& inputs, const StayAggregate& booked,
                         const StayAggregate& completed) {
    const QString& id = ctx.metric.definition().metricId();
    const auto is = [&](const char* metricId) { return id == QLatin1StringView(metricId); };
    const auto core = [&](const char* componentId) {
        return coreMoneyAggregate(ctx, contributions, QString::fromLatin1(componentId));
    };
    if (is("booked_nights")) {
        return countResult(ctx, booked, "unknown_booked_nights");
    }
    if (is("completed_stays")) {
        return countResult(ctx, completed, "unknown_completed_stays");
    }
    if (is("average_stay_length")) {
        return averageStayLength(booked, completed);
    }
    if (is("operating_margin")) {
        return margin(ctx, contributions, QStringLiteral("operating_result"));
    }
    if (is("tracked_net_margin")) {
        return margin(ctx, contributions, QStringLiteral("tracked_net_after_recorded_costs"));
    }
    if (is("accommodation_revenue_per_booked_night")) {
        return nightlyAccommodationRate(ctx, booked, inputs.nightlyAccommodationLines);
    }
    if (is("total_guest_revenue_per_booked_night")) {
        return moneyPerCount(booked, core("gross_revenue"), MetricUnit::moneyPerNight);
    }
    if (is("operating_cost_per_booked_night")) {
        return moneyPerCount(booked, core("operating_expenses"), MetricUnit::moneyPerNight);
    }
    if (is("tracked_net_per_booked_night")) {
        return moneyPerCount(booked, core("tracked_net_after_recorded_costs"),
                             MetricUnit::moneyPerNight);
    }
    const std::optional<QString>& cleaning = ctx.request.cleaningCategoryId();
    if (is("cleaning_cost")) {
        return fromMoney(categoryCostAggregate(ctx, contributions, *cleaning));
    }
    if (is("cleaning_cost_per_completed_stay")) {
        return moneyPerCount(completed, categoryCostAggregate(ctx, contributions, *cleaning),
                             MetricUnit::moneyPerStay);
    }
    if (is("cleaning_cost_per_booked_night")) {
        return moneyPerCount(booked, categoryCostAggregate(ctx, contributions, *cleaning),
                             MetricUnit::moneyPerNight);
    }
    const std::optional<QString>& category = ctx.metric.categoryId();
    if (is("selected_category_cost")) {
        return fromMoney(categoryCostAggregate(ctx, contributions, *category));
    }
    if (is("selected_category_cost_per_booked_night")) {
        return moneyPerCount(booked, categoryCostAggregate(ctx, contributions, *category),
                             MetricUnit::moneyPerNight);
    }
    if (is("shared_unallocated_costs")) {
        return fromMoney(sharedCostAggregate(ctx, contributions));
    }
    if (is("rental_use_allocated_costs")) {
        return fromMoney(rentalUseCostAggregate(ctx, contributions));
    }
    if (is("incomplete_allocation_count")) {
        return incompleteAllocationResult(ctx, inputs.incompleteAllocations);
    }
    return rejected(Code::unsupportedMetric, "operational_metrics_calculate");
}

QString traceKey(const FinancialTrace& trace) {
    static const QString empty;
    const QChar separator(u'|');
    return trace.dateLabel() + separator + trace.recordType() + separator + trace.recordId() +
           separator + trace.allocationLineId().value_or(empty) + separator +
           trace.componentId().value_or(empty);
}

// One trace per key, the first met, an included one preferred; sorted.
QList<FinancialTrace> canonicalTraces(const QList<FinancialTrace>& traces, QSet<QString>* keysOut,
                                      const QSet<QString>* droppedKeys) {
    QHash<QString, qsizetype> index;
    QList<FinancialTrace> kept;
    for (const FinancialTrace& trace : traces) {
        QString key = traceKey(trace);
        if (droppedKeys && droppedKeys->contains(key)) {
            continue;
        }
        const auto found = index.constFind(key);
        if (found == index.cend()) {
            index.insert(key, kept.size());
            kept.append(trace);
        } else if (!isIncluded(kept[*found].reason()) && isIncluded(trace.reason())) {
            kept[*found] = trace;
        }
    }
    if (keysOut) {
        for (auto it = index.cbegin(); it != index.cend(); ++it) {
            keysOut->insert(it.key());
        }
    }
    sortTraces(kept);
    return kept;
}

// Sorts a list so that equal keys stay in input order and the list order no
// longer depends on the caller's; ties are broken by the compact text.
template <typename T, typename Key>
void sortInputs(QList<T>& items, Key key) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const auto ka = key(a);
        const auto kb = key(b);
        if (ka != kb) {
            return ka < kb;
        }
        return a.compactJson() < b.compactJson();
    });
}

template <typename T, typename Id>
std::optional<Failure> firstConflict(const QList<T>& items, Id id) {
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString itemId = id(items[i]);
        const auto found = first.constFind(itemId);
        if (found == first.cend()) {
            first.insert(itemId, i);
        } else if (items[*found].compactJson() != items[i].compactJson()) {
            return Failure(Code::duplicateConflict, QStringLiteral("operational_input_deduplicate"),
                           {itemId});
        }
    }
    return std::nullopt;
}

}  // namespace

OperationalMetricResult<OperationalMetricCalculation> OperationalMetricsEngine::calculate(
    const QList<CoreFinancialContribution>& financialContributions,
    const OperationalMetricsRequest& request, const OperationalMetricInputs& inputs) {
    const FinancialMetricRequest& metric = request.metricRequest();
    const Context ctx{
        .request = request,
        .metric = metric,
        .scope = metric.scope(),
        .period = metric.resolvedPeriod().range(),
        .excludeArchived = metric.scope().archiveRule() == ArchiveRule::excludeArchived,
        .scopeKind = metric.scope().requested().kind(),
        .version = metric.calculationVersion()};

    // 1. Sorted copies.
    QList<OperationalStayRecord> stays = inputs.stays;
    sortInputs(stays, [](const OperationalStayRecord& s) {
        return std::tie(s.nightRange().checkInDate(), s.stayId());
    });
    QList<NightlyAccommodationLine> lines = inputs.nightlyAccommodationLines;
    sortInputs(lines, [](const NightlyAccommodationLine& l) {
        return std::tie(l.nightDate(), l.lineId());
    });
    QList<CoreFinancialContribution> contributions = financialContributions;
    sortInputs(contributions, [](const CoreFinancialContribution& c) {
        return std::tie(c.dateKey(), c.contributionId());
    });
    QList<IncompleteAllocationRecord> issues = inputs.incompleteAllocations;
    sortInputs(issues, [](const IncompleteAllocationRecord& i) {
        return std::tie(i.effectiveDate(), i.issueId());
    });

    // 2. Validation: conflicting repeats, then foreign portfolios.
    std::optional<Failure> conflict =
        firstConflict(stays, [](const OperationalStayRecord& s) { return s.stayId(); });
    if (!conflict) {
        conflict =
            firstConflict(lines, [](const NightlyAccommodationLine& l) { return l.lineId(); });
    }
    if (!conflict) {
        conflict = firstConflict(
            contributions, [](const CoreFinancialContribution& c) { return c.contributionId(); });
    }
    if (!conflict) {
        conflict =
            firstConflict(issues, [](const IncompleteAllocationRecord& i) { return i.issueId(); });
    }
    if (conflict) {
        return std::unexpected(*conflict);
    }
    const QString& portfolio = ctx.scope.portfolioId();
    const bool foreign =
        std::ranges::any_of(stays, [&](const auto& s) { return s.portfolioId() != portfolio; }) ||
        std::ranges::any_of(lines, [&](const auto& l) { return l.portfolioId() != portfolio; }) ||
        std::ranges::any_of(
            contributions,
            [&](const auto& c) { return c.projection().portfolioId() != portfolio; }) ||
        std::ranges::any_of(issues, [&](const auto& i) { return i.portfolioId() != portfolio; });
    if (foreign) {
        return operationalRejected(Code::invalidInput, "operational_input_portfolio");
    }

    // 3. to 5. Stay aggregates, then the metric's own builder.
    const Built<StayAggregate> booked = bookedNightAggregate(ctx, stays);
    if (!booked) {
        return std::unexpected(booked.error());
    }
    const Built<StayAggregate> completed = completedStayAggregate(ctx, stays);
    if (!completed) {
        return std::unexpected(completed.error());
    }
    OperationalMetricInputs sortedInputs{
        .stays = stays, .nightlyAccommodationLines = lines, .incompleteAllocations = issues};
    Built<BuildResult> built = build(ctx, contributions, sortedInputs, *booked, *completed);
    if (!built) {
        return std::unexpected(built.error());
    }

    // 6. The result id.
    const base::JsonObject idSource{
        {"request", request.toJson()},
        {"value", built->value ? base::JsonValue(built->value->toJson()) : base::JsonValue()},
        {"quality", built->quality}};
    const QString resultId =
        QStringLiteral("operational-result:") + compactJsonDigest(idSource).left(32);

    // 7. and 8. Canonical traces and the metric result.
    QSet<QString> includedKeys;
    QList<FinancialTrace> included = canonicalTraces(built->included, &includedKeys, nullptr);
    QList<FinancialTrace> excluded = canonicalTraces(built->excluded, nullptr, &includedKeys);
    FinanceContractResult<FinancialMetricResult> result = FinancialMetricResult::create(
        FinancialMetricResultFields{.resultId = resultId,
                                    .request = metric,
                                    .qualityCode = built->quality,
                                    .value = built->value,
                                    .warnings = built->notices,
                                    .assumptions = built->assumptions,
                                    .contributions = std::move(included),
                                    .exclusions = std::move(excluded)});
    if (!result) {
        return operationalRejected(Code::invalidResult, "operational_metrics_calculate",
                                   {base::enumText(result.error().code())});
    }

    // 9. Decisions, by their compact text.
    QList<QByteArray> decisions = booked->decisions + completed->decisions + built->decisions;
    std::stable_sort(
        decisions.begin(), decisions.end(),
        [](const QByteArray& a, const QByteArray& b) { return lessInCodeUnitOrder(a, b); });

    // 10. The fingerprint covers the result and every input.
    OperationalMetricCalculation unsealed(QString(), request, std::move(*result),
                                          std::move(decisions));
    JsonDigestWriter digest;
    digest.beginObject();
    digest.key("result");
    unsealed.writeJson(digest, false);
    const auto writeList = [&digest](const char* key, const auto& items) {
        digest.key(key);
        digest.beginArray();
        for (const auto& item : items) {
            digest.compactValue(item.compactJson());
        }
        digest.endArray();
    };
    writeList("stays", stays);
    writeList("nightly_accommodation_lines", lines);
    writeList("financial_contributions", contributions);
    writeList("incomplete_allocations", issues);
    digest.endObject();
    return OperationalMetricCalculation(digest.finishHex(), unsealed.request(),
                                        unsealed.metricResult(), unsealed.decisionTexts());
}

}  // namespace corvel::engine
