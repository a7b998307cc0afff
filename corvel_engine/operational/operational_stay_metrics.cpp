// Stays: booked nights, completed stays and their averages.

#include "corvel_engine/operational/operational_metrics_builders.h"

namespace corvel::engine::operational_metrics {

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
                                    .signedCount = base::BigInteger(0),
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
                                .signedCount = base::BigInteger(1),
                                .sourceIds = sourceIds,
                                .stayIds = stayIds});
        if (!trace) {
            return std::unexpected(trace.error());
        }
        aggregate.included.append(std::move(*trace));
    }
    aggregate.count = base::BigInteger(static_cast<unsigned long>(keys.size()));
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
                                .signedCount = base::BigInteger(included ? 1 : 0),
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
    aggregate.count = base::BigInteger(static_cast<unsigned long>(counted.size()));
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

}  // namespace corvel::engine::operational_metrics
