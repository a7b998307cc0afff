// Money from the core metrics engine, shared and rental-use costs.

#include "corvel_engine/operational/operational_metrics_builders.h"

#include "corvel_engine/results/memory_prefetch.h"

namespace corvel::engine::operational_metrics {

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
    // Each text is the same two members, then the decision's own members: its
    // compact text with the opening brace turned into the comma between them.
    QByteArray scratch;
    {
        CompactJsonBuilder json(scratch);
        json.beginObject();
        json.key("input_kind");
        json.string(QStringLiteral("financial_contribution"));
        json.key("component_metric_id");
        json.string(componentId);
    }
    const qsizetype opening = scratch.size();
    // Only the decisions' texts are read: the decision objects are never made.
    constexpr qsizetype kDecisionTextDistance = 8;
    const qsizetype decisionCount = core->decisionCount();
    QList<QByteArray> texts;
    texts.reserve(decisionCount);
    for (qsizetype i = 0; i < decisionCount; ++i) {
        core->prefetchDecisionJson(i + kDecisionTextDistance);
        scratch.resize(opening);  // keeps the capacity
        core->appendDecisionJson(i, scratch);
        scratch[opening] = ',';
        texts.append(QByteArray(scratch.constData(), scratch.size()));
    }
    aggregate.decisions = {std::move(texts)};
    return aggregate;
}

namespace {

QString effectiveCategory(const std::optional<QString>& categoryId,
                          const std::optional<QString>& treatmentId) {
    if (categoryId) {
        return *categoryId;
    }
    return treatmentId == QStringLiteral("platform_fee")
               ? QStringLiteral("dashboard.platform_fees")
               : QStringLiteral("dashboard.uncategorized");
}

}  // namespace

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
    base::BigInteger sum = 0;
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

// Shared and rental-use costs.

namespace {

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
    base::BigInteger sum = 0;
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

}  // namespace

Built<MoneyAggregate> sharedCostAggregate(const Context& ctx,
                                          const QList<CoreFinancialContribution>& contributions) {
    MoneyAggregate aggregate;
    QList<QByteArray> decisions;
    decisions.reserve(contributions.size());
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
        decisions.append(decisionText({{"input_kind", "financial_contribution"},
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
    aggregate.decisions = {std::move(decisions)};
    return moneyFromInputs(ctx, counted, partial, std::move(aggregate));
}

Built<MoneyAggregate> rentalUseCostAggregate(
    const Context& ctx, const QList<CoreFinancialContribution>& contributions) {
    MoneyAggregate aggregate;
    QList<QByteArray> decisions;
    decisions.reserve(contributions.size());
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
        decisions.append(decisionText(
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
    aggregate.decisions = {std::move(decisions)};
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

Built<BuildResult> moneyPerCount(const StayAggregate& stays, Built<MoneyAggregate> money,
                                 MetricUnit unit) {
    if (!money) {
        return std::unexpected(money.error());
    }
    const bool perNight = unit == MetricUnit::moneyPerNight;
    BuildResult result;
    // The money traces are this result's own: moved, not copied.
    result.included = std::move(money->included);
    result.included.append(stays.included);
    result.excluded = std::move(money->excluded);
    result.excluded.append(stays.excluded);
    result.decisions = money->decisions;
    result.decisions.append(stays.decisions);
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

}  // namespace corvel::engine::operational_metrics
