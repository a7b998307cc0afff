#include "corvel_engine/operational/operational_metrics_engine.h"

#include "corvel_engine/operational/operational_metrics_builders.h"

namespace corvel::engine {

namespace operational_metrics {
namespace {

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
}  // namespace operational_metrics

OperationalMetricResult<OperationalMetricCalculation> OperationalMetricsEngine::calculate(
    const QList<CoreFinancialContribution>& financialContributions,
    const OperationalMetricsRequest& request, const OperationalMetricInputs& inputs) {
    using namespace operational_metrics;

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
