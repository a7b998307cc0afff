#include "corvel_engine/operational/operational_metrics_engine.h"

#include "corvel_engine/operational/operational_metrics_builders.h"

#include "corvel_engine/results/memory_prefetch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvel::engine {

namespace operational_metrics {
namespace {

// What a pass over sorted inputs asks for a few records ahead: sorted, they
// no longer lie in memory order.
void prefetchInputIds(const OperationalStayRecord& stay) {
    stay.prefetchIds();
}
void prefetchInputIds(const CoreFinancialContribution& c) {
    c.prefetchIds();
}
void prefetchInputIds(const NightlyAccommodationLine&) {}
void prefetchInputIds(const IncompleteAllocationRecord&) {}

void prefetchInputBody(const CoreFinancialContribution& c) {
    c.prefetchBody();
}
void prefetchInputBody(const OperationalStayRecord& stay) {
    stay.prefetchBody();
}
void prefetchInputBody(const auto&) {}

void prefetchCompactJson(const OperationalStayRecord& stay) {
    stay.prefetchCompactJson();
}
void prefetchCompactJson(const CoreFinancialContribution& c) {
    c.prefetchCompactJson();
}
void prefetchCompactJson(const auto&) {}

template <typename T>
void prefetchInputIdsAhead(const QList<T>& items, qsizetype i) {
    prefetchAhead(
        items, i, [](const T& item) { prefetchInputBody(item); },
        [](const T& item) { prefetchInputIds(item); });
}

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

// What makes two traces one: their date label, record type, record id,
// allocation line and component. The trace's order key holds the date key and
// the four ids as bytes (stable ids are ASCII without zero bytes, so the bytes
// part the ids alike); a coverage period adds its end.
struct OperationalTraceKey {
    QByteArrayView orderKey;
    bool coverage = false;
    std::int64_t last = 0;

    explicit OperationalTraceKey(const FinancialTrace& trace)
        : orderKey(trace.orderKey()),
          coverage(!trace.effectiveDate()),
          last(coverage ? packedDate(trace.coveragePeriod()->end()) : 0) {}

    friend bool operator==(const OperationalTraceKey& a, const OperationalTraceKey& b) {
        return a.coverage == b.coverage && a.last == b.last && a.orderKey == b.orderKey;
    }
    friend size_t qHash(const OperationalTraceKey& key, size_t seed) {
        return qHashMulti(seed, key.orderKey, key.coverage, key.last);
    }
};

using OperationalTraceIndex = QHash<OperationalTraceKey, qsizetype>;

// The positions of the traces kept: one per key, the first met, an included
// one preferred. The keys view the traces, which must outlive the index.
std::vector<qsizetype> canonicalTraceIndices(const QList<FinancialTrace>& traces,
                                             OperationalTraceIndex& index,
                                             const OperationalTraceIndex* droppedKeys) {
    std::vector<qsizetype> kept;
    kept.reserve(static_cast<std::size_t>(traces.size()));
    index.reserve(traces.size());
    for (qsizetype i = 0; i < traces.size(); ++i) {
        prefetchAhead(
            traces, i, [](const FinancialTrace& t) { t.prefetchRecord(); },
            [](const FinancialTrace& t) { t.prefetchOrderKey(); });
        const FinancialTrace& trace = traces[i];
        const OperationalTraceKey key(trace);
        if (droppedKeys && droppedKeys->contains(key)) {
            continue;
        }
        const auto found = index.constFind(key);
        if (found == index.cend()) {
            index.insert(key, static_cast<qsizetype>(kept.size()));
            kept.push_back(i);
        } else if (const std::size_t at = static_cast<std::size_t>(*found);
                   !isIncluded(traces[kept[at]].reason()) && isIncluded(trace.reason())) {
            kept[at] = i;
        }
    }
    return kept;
}

// The kept traces, in the order met; the result sorts them.
QList<FinancialTrace> takeTraces(QList<FinancialTrace>& traces,
                                 const std::vector<qsizetype>& positions) {
    if (std::cmp_equal(positions.size(), traces.size())) {
        return std::move(traces);  // nothing repeated or dropped: every trace, in order
    }
    QList<FinancialTrace> taken;
    taken.reserve(static_cast<qsizetype>(positions.size()));
    for (const qsizetype i : positions) {
        taken.append(std::move(traces[i]));
    }
    return taken;
}

// A copy of the list in a fixed order that no longer depends on the caller's:
// by the key, equal keys by the compact text, equal texts in input order. Keys
// and texts are read once into a flat table that is sorted in place of the
// records; the id's first four code units are held there as one number, so
// that most ties on the date part without reading the id again.
template <typename T, typename Key>
QList<T> sortedInputs(const QList<T>& items, Key key) {
    struct Entry {
        std::int64_t date;
        std::uint64_t idHead;
        const QString* id;
        const QByteArray* text;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto [date, id] = key(items[i]);
        std::uint64_t head = 0;
        for (qsizetype at = 0; at < 4; ++at) {
            head = head << 16 | (at < id.size() ? id[at].unicode() : 0u);
        }
        entries.push_back({packedDate(date), head, &id, &items[i].compactJson(), i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.date != b.date) {
            return a.date < b.date;
        }
        if (a.idHead != b.idHead) {
            return a.idHead < b.idHead;  // code unit order, a shorter id first
        }
        if (const int byId = QString::compare(*a.id, *b.id); byId != 0) {
            return byId < 0;
        }
        return *a.text < *b.text;
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A copy counts one more user of each shared text.
        prefetchAhead(
            entries, static_cast<qsizetype>(i),
            [&items](const Entry& e) { prefetchInputBody(items[e.index]); },
            [&items](const Entry& e) { prefetchInputIds(items[e.index]); });
        sorted.append(items[entries[i].index]);
    }
    return sorted;
}

// The ids are viewed, not copied: `id` must return a reference into the item.
template <typename T, typename Id>
std::optional<Failure> firstConflict(const QList<T>& items, Id id) {
    static_assert(std::is_reference_v<std::invoke_result_t<Id, const T&>>);
    QHash<QStringView, qsizetype> first;
    first.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchInputIdsAhead(items, i);
        const QString& itemId = id(items[i]);
        const auto found = first.constFind(QStringView(itemId));
        if (found == first.cend()) {
            first.insert(QStringView(itemId), i);
        } else if (items[*found].compactJson() != items[i].compactJson()) {
            return Failure(Code::duplicateConflict, QStringLiteral("operational_input_deduplicate"),
                           {itemId});
        }
    }
    return std::nullopt;
}

// The eight bytes of a text from `at` on as one number that orders as the bytes
// do; missing bytes count as zero, which no JSON text holds.
std::uint64_t decisionTextHead(const QByteArray& text, qsizetype at) {
    std::uint64_t head = 0;
    const qsizetype end = std::min(text.size(), at + 8);
    for (qsizetype i = at; i < at + 8; ++i) {
        head = head << 8 | (i < end ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return head;
}

// The texts of a run lie where their builders made them, out of the order
// they are merged in: each is asked for a few steps ahead, with its header.
template <typename Item>
void prefetchDecisionTextAhead(const std::vector<Item>& items, std::size_t i) {
    prefetchAhead(
        items, static_cast<qsizetype>(i), [](const Item&) {},
        [](const Item& item) { prefetchWithHeader(item.text->constData(), 64); });
}

// All decision texts in code unit order. Each run is sorted past the prefix
// its texts share (a common prefix never decides an order), then the runs are
// merged; equal texts are the same bytes, so their order cannot show. A run
// handed on unchanged (an aggregate's decisions repeated by the builder that
// reads it) shares its storage with the first and is sorted once. The first
// eight bytes past the shared prefix are held as a number: where two texts part
// there, byte order is code unit order unless a byte of a character from U+E000
// up is involved, and only then are the texts compared as a whole.
QList<QByteArray> sortedDecisionTexts(const DecisionRuns& runs) {
    struct Text {
        const QByteArray* text;
        int copies;
    };
    struct KeyedText {
        std::uint64_t head;
        const QByteArray* text;
    };
    std::vector<std::pair<const QList<QByteArray>*, int>> distinct;
    qsizetype total = 0;
    for (const QList<QByteArray>& texts : runs) {
        if (texts.isEmpty()) {
            continue;
        }
        total += texts.size();
        const auto same = std::ranges::find_if(distinct, [&texts](const auto& seen) {
            return seen.first->constData() == texts.constData() &&
                   seen.first->size() == texts.size();
        });
        if (same != distinct.end()) {
            ++same->second;
        } else {
            distinct.emplace_back(&texts, 1);
        }
    }
    std::vector<Text> merged;
    std::vector<KeyedText> run;
    std::vector<Text> both;
    for (const auto& [texts, copies] : distinct) {
        qsizetype shared = texts->first().size();
        for (const QByteArray& text : *texts) {
            const QByteArrayView first(texts->first().constData(), shared);
            shared = std::mismatch(first.begin(), first.end(), text.begin(), text.end()).first -
                     first.begin();
        }
        run.clear();
        run.reserve(static_cast<std::size_t>(texts->size()));
        for (const QByteArray& text : *texts) {
            run.push_back({decisionTextHead(text, shared), &text});
        }
        std::sort(run.begin(), run.end(), [shared](const KeyedText& a, const KeyedText& b) {
            if (a.head != b.head) {
                const int shift = 56 - (std::countl_zero(a.head ^ b.head) & ~7);
                if (((a.head >> shift) & 0xff) < 0xee && ((b.head >> shift) & 0xff) < 0xee) {
                    return a.head < b.head;
                }
            } else if (a.text->size() <= shared + 8 && b.text->size() <= shared + 8) {
                return a.text->size() < b.text->size();
            }
            return lessInCodeUnitOrder(QByteArrayView(*a.text).sliced(shared),
                                       QByteArrayView(*b.text).sliced(shared));
        });
        both.clear();
        both.reserve(merged.size() + run.size());
        std::size_t m = 0;
        for (std::size_t r = 0; r < run.size(); ++r) {
            const KeyedText& keyed = run[r];
            prefetchDecisionTextAhead(run, r);
            while (m < merged.size()) {
                prefetchDecisionTextAhead(merged, m);
                if (!lessInCodeUnitOrder(*merged[m].text, *keyed.text)) {
                    break;
                }
                both.push_back(merged[m++]);
            }
            both.push_back({keyed.text, copies});
        }
        both.insert(both.end(), merged.begin() + static_cast<std::ptrdiff_t>(m), merged.end());
        merged.swap(both);
    }
    QList<QByteArray> sorted;
    sorted.reserve(total);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        // A copy counts one more user in the text's header.
        prefetchDecisionTextAhead(merged, i);
        for (int copy = 0; copy < merged[i].copies; ++copy) {
            sorted.append(*merged[i].text);
        }
    }
    return sorted;
}

// Which aggregates a metric's builder reads beyond their decisions.
bool readsBookedNights(const QString& metricId) {
    static const QSet<QString> ids{QStringLiteral("booked_nights"),
                                   QStringLiteral("average_stay_length"),
                                   QStringLiteral("accommodation_revenue_per_booked_night"),
                                   QStringLiteral("total_guest_revenue_per_booked_night"),
                                   QStringLiteral("operating_cost_per_booked_night"),
                                   QStringLiteral("tracked_net_per_booked_night"),
                                   QStringLiteral("cleaning_cost_per_booked_night"),
                                   QStringLiteral("selected_category_cost_per_booked_night")};
    return ids.contains(metricId);
}

bool readsCompletedStays(const QString& metricId) {
    return metricId == QLatin1StringView("completed_stays") ||
           metricId == QLatin1StringView("average_stay_length") ||
           metricId == QLatin1StringView("cleaning_cost_per_completed_stay");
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
    const QList<OperationalStayRecord> stays =
        sortedInputs(inputs.stays, [](const OperationalStayRecord& s) {
            return std::tie(s.nightRange().checkInDate(), s.stayId());
        });
    const QList<NightlyAccommodationLine> lines = sortedInputs(
        inputs.nightlyAccommodationLines,
        [](const NightlyAccommodationLine& l) { return std::tie(l.nightDate(), l.lineId()); });
    const QList<CoreFinancialContribution> contributions =
        sortedInputs(financialContributions, [](const CoreFinancialContribution& c) {
            return std::tie(c.dateKey(), c.contributionId());
        });
    const QList<IncompleteAllocationRecord> issues =
        sortedInputs(inputs.incompleteAllocations, [](const IncompleteAllocationRecord& i) {
            return std::tie(i.effectiveDate(), i.issueId());
        });

    // 2. Validation: conflicting repeats, then foreign portfolios.
    std::optional<Failure> conflict = firstConflict(
        stays, [](const OperationalStayRecord& s) -> const QString& { return s.stayId(); });
    if (!conflict) {
        conflict = firstConflict(
            lines, [](const NightlyAccommodationLine& l) -> const QString& { return l.lineId(); });
    }
    if (!conflict) {
        conflict =
            firstConflict(contributions, [](const CoreFinancialContribution& c) -> const QString& {
                return c.contributionId();
            });
    }
    if (!conflict) {
        conflict = firstConflict(issues, [](const IncompleteAllocationRecord& i) -> const QString& {
            return i.issueId();
        });
    }
    if (conflict) {
        return std::unexpected(*conflict);
    }
    const QString& portfolio = ctx.scope.portfolioId();
    const auto anyForeign = [&portfolio](const auto& items, auto portfolioOf) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            prefetchInputIdsAhead(items, i);
            if (portfolioOf(items[i]) != portfolio) {
                return true;
            }
        }
        return false;
    };
    const bool foreign =
        anyForeign(stays, [](const auto& s) -> const QString& { return s.portfolioId(); }) ||
        anyForeign(lines, [](const auto& l) -> const QString& { return l.portfolioId(); }) ||
        anyForeign(contributions,
                   [](const auto& c) -> const QString& { return c.projection().portfolioId(); }) ||
        anyForeign(issues, [](const auto& i) -> const QString& { return i.portfolioId(); });
    if (foreign) {
        return operationalRejected(Code::invalidInput, "operational_input_portfolio");
    }

    // 3. to 5. Stay aggregates, then the metric's own builder.
    const QString& metricId = metric.definition().metricId();
    const Built<StayAggregate> booked =
        bookedNightAggregate(ctx, stays, readsBookedNights(metricId));
    if (!booked) {
        return std::unexpected(booked.error());
    }
    const Built<StayAggregate> completed =
        completedStayAggregate(ctx, stays, readsCompletedStays(metricId));
    if (!completed) {
        return std::unexpected(completed.error());
    }
    OperationalMetricInputs sortedLists{
        .stays = stays, .nightlyAccommodationLines = lines, .incompleteAllocations = issues};
    Built<BuildResult> built = build(ctx, contributions, sortedLists, *booked, *completed);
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
    OperationalTraceIndex includedKeys;
    OperationalTraceIndex excludedKeys;
    const std::vector<qsizetype> includedAt =
        canonicalTraceIndices(built->included, includedKeys, nullptr);
    const std::vector<qsizetype> excludedAt =
        canonicalTraceIndices(built->excluded, excludedKeys, &includedKeys);
    QList<FinancialTrace> included = takeTraces(built->included, includedAt);
    QList<FinancialTrace> excluded = takeTraces(built->excluded, excludedAt);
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
    DecisionRuns runs{booked->decisions, completed->decisions};
    runs.append(built->decisions);
    QList<QByteArray> decisions = sortedDecisionTexts(runs);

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
        for (qsizetype i = 0; i < items.size(); ++i) {
            prefetchAhead(
                items, i, [](const auto& item) { prefetchInputBody(item); },
                [](const auto& item) { prefetchCompactJson(item); });
            digest.compactValue(items[i].compactJson());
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
