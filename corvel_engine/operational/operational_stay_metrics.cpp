// Stays: booked nights, completed stays and their averages.

#include "corvel_engine/operational/operational_metrics_builders.h"

#include "corvel_engine/results/memory_prefetch.h"

#include <vector>

namespace corvel::engine::operational_metrics {

namespace {

// The listings' nights met while reading the stays, keyed by listing and day
// number rather than by text: a text key per night was most of the work.
struct BookedNight {
    LocalDate date;
    const QString* listing;
    qsizetype listingAt;
    QList<qsizetype> stays;
};

// The nights in the order of their "<listing>:YYYY-MM-DD" texts. Where no
// listing's "<listing>:" begins another's, that order is the listings' order by
// that text, then the dates' (the date text has a fixed width); otherwise the
// texts themselves are compared.
std::vector<const BookedNight*> bookedNightsInTextOrder(const std::vector<BookedNight>& nights,
                                                        const QList<const QString*>& listings) {
    std::vector<QString> heads;
    heads.reserve(static_cast<std::size_t>(listings.size()));
    for (const QString* listing : listings) {
        heads.push_back(*listing + u':');
    }
    std::vector<std::size_t> byHead(heads.size());
    for (std::size_t i = 0; i < byHead.size(); ++i) {
        byHead[i] = i;
    }
    std::sort(byHead.begin(), byHead.end(),
              [&heads](std::size_t a, std::size_t b) { return heads[a] < heads[b]; });
    // Sorted, a text that begins others lies right before one of them.
    bool headsPart = true;
    for (std::size_t i = 1; i < byHead.size() && headsPart; ++i) {
        headsPart = !heads[byHead[i]].startsWith(heads[byHead[i - 1]]);
    }
    std::vector<const BookedNight*> ordered;
    ordered.reserve(nights.size());
    if (headsPart) {
        std::vector<std::size_t> rank(heads.size());
        for (std::size_t r = 0; r < byHead.size(); ++r) {
            rank[byHead[r]] = r;
        }
        std::vector<std::pair<std::uint64_t, const BookedNight*>> keyed;
        keyed.reserve(nights.size());
        for (const BookedNight& night : nights) {
            keyed.emplace_back(
                static_cast<std::uint64_t>(rank[static_cast<std::size_t>(night.listingAt)]) << 32 |
                    static_cast<std::uint64_t>(packedDate(night.date)),
                &night);
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : keyed) {
            ordered.push_back(entry.second);
        }
        return ordered;
    }
    std::vector<std::pair<QString, const BookedNight*>> keyed;
    keyed.reserve(nights.size());
    for (const BookedNight& night : nights) {
        keyed.emplace_back(*night.listing + u':' + isoDateText(night.date), &night);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

// Sorted stays no longer lie in memory order: the ids a pass compares are
// asked for a few stays ahead.
void prefetchStayIdsAhead(const QList<OperationalStayRecord>& stays, qsizetype i) {
    prefetchAhead(
        stays, i, [](const OperationalStayRecord& stay) { stay.prefetchBody(); },
        [](const OperationalStayRecord& stay) { stay.prefetchIds(); });
}

}  // namespace

std::unexpected<OperationalMetricFailure> derivedIdTooLong() {
    return rejected(Code::invalidResult, "operational_metrics_calculate",
                    {base::enumText(FinanceContractFailureCode::invalidTrace)});
}

Built<StayAggregate> bookedNightAggregate(const Context& ctx,
                                          const QList<OperationalStayRecord>& stays,
                                          bool withTraces) {
    StayAggregate aggregate;
    aggregate.decisions.reserve(stays.size());
    DecisionWriter writer([](CompactJsonBuilder& json) {
        json.key("input_kind");
        json.string(QStringLiteral("stay"));
        json.key("metric_component");
        json.string(QStringLiteral("booked_nights"));
    });
    std::vector<BookedNight> nights;
    QHash<QStringView, qsizetype> listingIndex;
    QList<const QString*> listings;
    QHash<quint64, qsizetype> nightIndex;
    const QString eligible = QStringLiteral("eligible_nights");
    const QString outsideScope = QStringLiteral("outside_scope");
    const QString archivedExcluded = QStringLiteral("archived_excluded");
    const QString outsidePeriod = QStringLiteral("outside_period");
    for (qsizetype i = 0; i < stays.size(); ++i) {
        prefetchStayIdsAhead(stays, i);
        const OperationalStayRecord& stay = stays[i];
        // Stays of another portfolio were refused before: only the listing decides.
        const bool inScope = ctx.propertyInScope(stay.propertyId());
        const bool archived = stay.propertyArchived() && ctx.excludeArchived;
        const bool accepted = stay.state() == State::accepted;
        if (inScope && stay.state() == State::unreviewed) {
            aggregate.incomplete = true;
        }
        std::int64_t candidates = 0;
        if (inScope && !archived && accepted) {
            const StayNightRange& range = stay.nightRange();
            const LocalDate lastNight = range.checkOutDate().addDays(-1).value();
            const LocalDate first = std::max(range.checkInDate(), ctx.period.start());
            const LocalDate last = std::min(lastNight, ctx.period.end());
            if (first <= last) {
                candidates = first.daysUntil(last) + 1;
                // "night-<listing>-YYYYMMDD" must stay a stable id.
                if (stay.propertyId().size() + 15 > kStableIdMaxLength) {
                    return derivedIdTooLong();
                }
            }
            if (withTraces && candidates > 0) {
                auto listing = listingIndex.constFind(QStringView(stay.propertyId()));
                if (listing == listingIndex.cend()) {
                    listing =
                        listingIndex.insert(QStringView(stay.propertyId()), listingIndex.size());
                    listings.append(&stay.propertyId());
                }
                const quint64 listingKey = static_cast<quint64>(*listing) << 32;
                for (const LocalDate& night : LocalDateSequence(first, candidates)) {
                    const quint64 key = listingKey | static_cast<quint64>(packedDate(night));
                    const auto found = nightIndex.constFind(key);
                    if (found != nightIndex.cend()) {
                        nights[static_cast<std::size_t>(*found)].stays.append(i);
                        continue;
                    }
                    nightIndex.insert(key, static_cast<qsizetype>(nights.size()));
                    nights.push_back({night, &stay.propertyId(), *listing, {i}});
                }
            }
        }
        const QString* reason = &eligible;
        QString stateReason;
        TraceReason traceReason = TraceReason::excludedUnconfirmed;
        if (candidates >= 1) {
        } else if (!inScope) {
            reason = &outsideScope;
            traceReason = TraceReason::excludedOutsideScope;
        } else if (archived) {
            reason = &archivedExcluded;
            traceReason = TraceReason::excludedArchived;
        } else if (accepted) {
            reason = &outsidePeriod;
            traceReason = TraceReason::excludedOutsidePeriod;
        } else {
            stateReason = base::enumText(stay.state());
            reason = &stateReason;
            traceReason = stay.state() == State::duplicate ? TraceReason::excludedDuplicate
                                                           : TraceReason::excludedUnconfirmed;
        }
        aggregate.decisions.append(writer.write([&](CompactJsonBuilder& json) {
            json.key("stay_id");
            json.string(stay.stayId());
            json.key("included_night_candidates");
            json.integer(candidates);
            json.key("included");
            json.boolean(candidates > 0);
            json.key("reason");
            json.string(*reason);
        }));
        if (candidates != 0) {
            continue;
        }
        if (!withTraces) {
            if (stay.stayId().size() + 15 > kStableIdMaxLength) {  // "excluded-night-<stay>"
                return derivedIdTooLong();
            }
            continue;
        }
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
    if (!withTraces) {
        return aggregate;
    }
    const std::vector<const BookedNight*> ordered = bookedNightsInTextOrder(nights, listings);
    aggregate.included.reserve(static_cast<qsizetype>(ordered.size()));
    for (const BookedNight* entry : ordered) {
        const QList<qsizetype>& indices = entry->stays;
        QList<QString> sourceIds;
        QList<QString> importIds;
        QList<QString> stayIds;
        if (indices.size() == 1) {
            // One stay's lists are canonical already: they are shared, not copied.
            const OperationalStayRecord& stay = stays[indices.first()];
            sourceIds = stay.sourceIds();
            importIds = stay.importIds();
            stayIds = {stay.stayId()};
        } else {
            qsizetype sourceCount = 0;
            qsizetype importCount = 0;
            for (qsizetype index : indices) {
                sourceCount += stays[index].sourceIds().size();
                importCount += stays[index].importIds().size();
            }
            sourceIds.reserve(sourceCount);
            importIds.reserve(importCount);
            stayIds.reserve(indices.size());
            for (qsizetype index : indices) {
                sourceIds += stays[index].sourceIds();
                importIds += stays[index].importIds();
                stayIds.append(stays[index].stayId());
            }
        }
        auto trace = makeTrace({.calculationVersion = ctx.version,
                                .effectiveDate = entry->date,
                                .identity = ContributionIdentity::direct,
                                .propertyId = *entry->listing,
                                .reason = TraceReason::includedDirect,
                                .recordId = QStringLiteral("night-") + *entry->listing + u'-' +
                                            isoDateText(entry->date).remove(u'-'),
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
    aggregate.count = base::BigInteger(static_cast<unsigned long>(ordered.size()));
    return aggregate;
}

Built<StayAggregate> completedStayAggregate(const Context& ctx,
                                            const QList<OperationalStayRecord>& stays,
                                            bool withTraces) {
    StayAggregate aggregate;
    aggregate.decisions.reserve(stays.size());
    DecisionWriter writer([](CompactJsonBuilder& json) {
        json.key("input_kind");
        json.string(QStringLiteral("stay"));
        json.key("metric_component");
        json.string(QStringLiteral("completed_stays"));
    });
    const QString countedReason = QStringLiteral("completed_checkout_in_period");
    const QString notEligible = QStringLiteral("not_completed_eligible");
    unsigned long counted = 0;
    const OperationalStayRecord* previous = nullptr;
    for (qsizetype i = 0; i < stays.size(); ++i) {
        prefetchStayIdsAhead(stays, i);
        const OperationalStayRecord& stay = stays[i];
        // Stays of another portfolio were refused before: only the listing decides.
        const bool inScope = ctx.propertyInScope(stay.propertyId());
        const LocalDate& checkOut = stay.nightRange().checkOutDate();
        const bool checkoutInPeriod = ctx.period.contains(checkOut);
        const bool archived = stay.propertyArchived() && ctx.excludeArchived;
        const bool accepted = stay.state() == State::accepted;
        if (inScope && stay.state() == State::unreviewed) {
            aggregate.incomplete = true;
        }
        // A stay counts once: its repeats are identical and sorted next to it.
        const bool repeat = previous && previous->stayId() == stay.stayId();
        previous = &stay;
        const bool included = stay.completedEligible() && inScope && checkoutInPeriod &&
                              !archived && accepted && !repeat;
        if (included) {
            ++counted;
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
        if (withTraces) {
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
        } else if (stay.stayId().size() + 10 > kStableIdMaxLength) {  // "completed-<stay>"
            return derivedIdTooLong();
        }
        aggregate.decisions.append(writer.write([&](CompactJsonBuilder& json) {
            json.key("stay_id");
            json.string(stay.stayId());
            json.key("checkout_date");
            json.date(checkOut);
            json.key("included");
            json.boolean(included);
            json.key("reason");
            if (included) {
                json.string(countedReason);
            } else if (!stay.completedEligible()) {
                json.string(notEligible);
            } else {
                json.string(base::enumText(traceReason));
            }
        }));
    }
    aggregate.count = base::BigInteger(counted);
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
    result.decisions = {aggregate.decisions};
    return result;
}

BuildResult averageStayLength(const StayAggregate& booked, const StayAggregate& completed) {
    BuildResult result;
    result.included = booked.included + completed.included;
    result.excluded = booked.excluded + completed.excluded;
    result.decisions = {booked.decisions, completed.decisions};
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
