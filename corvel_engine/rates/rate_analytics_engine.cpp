#include "corvel_engine/rates/rate_analytics_engine.h"

#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <vector>

namespace corvel::engine {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kRateAnalyticsEngineOperation = "rate_analytics_calculate";

// Sums of 64-bit amounts over at most a few billion nights cannot leave 128
// bits; only the final conversion back to 64-bit money can overflow.
__extension__ typedef __int128 WideSum;

bool fitsSigned64(WideSum value) {
    return value >= std::numeric_limits<std::int64_t>::min() &&
           value <= std::numeric_limits<std::int64_t>::max();
}

// The text as a compact JSON string. Stable ids need no escaping, so they take
// the short path; anything else goes through the JSON writer.
QByteArray compactJsonString(const QString& text) {
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'"' && c != u'\\';
    });
    if (!plain) {
        return base::writeCompactJson(base::JsonValue(text));
    }
    QByteArray bytes;
    bytes.reserve(text.size() + 2);
    bytes.append('"').append(text.toLatin1()).append('"');
    return bytes;
}
const QString defaultWeekendRuleId = QStringLiteral("product-default-fri-sat-v1");

struct LineFact {
    QString nightKey;
    const NightlyValueLine* line;
    const QString* allocationResultId;
    int lineRank = 0;
    int stayRank = 0;
    int allocationRank = 0;
};

struct NightFact {
    NightFact(QString key, QString propertyId, LocalDate date, NightlyAllocationCoverage coverage)
        : key(std::move(key)),
          compactKey(compactJsonString(this->key)),
          propertyId(std::move(propertyId)),
          date(date),
          coverage(coverage) {}

    QString key;
    QByteArray compactKey;
    QString propertyId;
    LocalDate date;
    std::int64_t amount = 0;
    NightlyAllocationCoverage coverage;
    bool exact = true;
    // Ranks in the run's TextRanks, so that bucket traces sort as integers.
    std::vector<int> lineRanks;
    std::vector<int> stayRanks;
    std::vector<int> allocationRanks;
    WeekendClass weekendClass = WeekendClass::weekday;
    int weekendRuleRank = 0;
    QList<QString> tagIds;
};

struct Seed {
    RateDimension dimension;
    QString key;
    bool nonAdditive = false;
    std::vector<std::size_t> nights;
};

void sortUnique(QList<QString>& texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

void sortUnique(std::vector<int>& ranks) {
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
}

// The ids of one run, each numbered by its place in code-unit order: the
// traces of the large buckets are then sorted as integers, not as texts.
class TextRanks {
public:
    void add(const QString& text) { texts_.append(text); }

    // For texts already distinct and sorted whose ranks the caller knows.
    void freezeSorted(QList<QString> texts) {
        texts_ = std::move(texts);
        compactJson_.reserve(texts_.size());
        for (const QString& text : texts_) {
            compactJson_.append(compactJsonString(text));
        }
    }

    void freeze() {
        sortUnique(texts_);
        ranks_.reserve(texts_.size());
        compactJson_.reserve(texts_.size());
        for (qsizetype i = 0; i < texts_.size(); ++i) {
            ranks_.insert(texts_[i], static_cast<int>(i));
            compactJson_.append(compactJsonString(texts_[i]));
        }
    }

    int rankOf(const QString& text) const { return ranks_.value(text); }
    // The text as a JSON string, written once per run rather than once per bucket.
    const QByteArray& compactJsonOf(int rank) const { return compactJson_[rank]; }

    QList<QString> textsOf(std::vector<int>& ranks) const {
        sortUnique(ranks);
        QList<QString> texts;
        texts.reserve(static_cast<qsizetype>(ranks.size()));
        for (int rank : ranks) {
            texts.append(texts_[rank]);
        }
        return texts;
    }

private:
    QList<QString> texts_;
    QHash<QString, int> ranks_;
    QList<QByteArray> compactJson_;
};

struct RunRanks {
    TextRanks lines;
    TextRanks stays;
    TextRanks allocations;
    TextRanks weekendRules;
};

// "YYYY-MM-DD" (or "YYYY-MM" with `withDay` false), written directly: this
// runs several times for every night of a large run.
QString isoText(const LocalDate& date, bool withDay = true) {
    char16_t text[10];
    const auto digit = [](int value) { return static_cast<char16_t>(u'0' + value); };
    text[0] = digit(date.year() / 1000);
    text[1] = digit(date.year() / 100 % 10);
    text[2] = digit(date.year() / 10 % 10);
    text[3] = digit(date.year() % 10);
    text[4] = u'-';
    text[5] = digit(date.month() / 10);
    text[6] = digit(date.month() % 10);
    text[7] = u'-';
    text[8] = digit(date.day() / 10);
    text[9] = digit(date.day() % 10);
    return QString(reinterpret_cast<const QChar*>(text), withDay ? 10 : 7);
}

QString nightKeyOf(const QString& propertyId, const LocalDate& date) {
    return propertyId + QLatin1Char(':') + isoText(date);
}

NightlyAllocationCoverage coverageOf(NightlyValueProvenance provenance) {
    switch (provenance) {
        case NightlyValueProvenance::sourceProvidedExact:
            return NightlyAllocationCoverage::exact;
        case NightlyValueProvenance::userConfirmedExact:
            return NightlyAllocationCoverage::userConfirmedExact;
        case NightlyValueProvenance::deterministicallyDerived:
            break;
    }
    return NightlyAllocationCoverage::derived;
}

bool stayTouchesPeriod(const StayNightRange& stay, const InclusiveDateRange& period) {
    return stay.checkInDate() <= period.end() && period.start() < stay.checkOutDate();
}

// Collects night facts into seeds, one per dimension and key.
class SeedCollector {
public:
    void add(RateDimension dimension, const QString& key, bool nonAdditive, std::size_t night) {
        QHash<QString, std::size_t>& index = index_[static_cast<std::size_t>(dimension)];
        auto found = index.constFind(key);
        std::size_t position = 0;
        if (found == index.constEnd()) {
            position = seeds_.size();
            index.insert(key, position);
            seeds_.push_back(Seed{dimension, key, false, {}});
        } else {
            position = *found;
        }
        Seed& seed = seeds_[position];
        seed.nonAdditive = seed.nonAdditive || nonAdditive;
        seed.nights.push_back(night);
    }

    std::vector<Seed>& seeds() { return seeds_; }

private:
    std::array<QHash<QString, std::size_t>,
               static_cast<std::size_t>(RateDimension::weekendClass) + 1>
        index_;
    std::vector<Seed> seeds_;
};

const LocalRateTarget* targetFor(const RateAnalyticsRequest& request, RateDimension dimension,
                                 const QString& key) {
    const LocalDate& periodEnd = request.resolvedPeriod().range().end();
    for (const LocalRateTarget& target : request.targets()) {
        if (target.dimension() == dimension && target.dimensionKey() == key &&
            target.appliesOn(periodEnd)) {
            return &target;
        }
    }
    return nullptr;
}

// A bucket with the sorted ranks of its trace, kept for the fingerprint.
struct BucketBuild {
    RateBucket bucket;
    const Seed* seed;
    std::vector<int> lineRanks;
    std::vector<int> stayRanks;
    std::vector<int> allocationRanks;
    std::vector<int> ruleRanks;
};

RateAnalyticsOutcome<BucketBuild> bucketOf(const Seed& seed, const std::vector<NightFact>& nights,
                                           const RunRanks& ranks,
                                           const RateAnalyticsRequest& request) {
    WideSum total = 0;
    std::int64_t exactNights = 0;
    bool overlappingTags = false;
    RateBucketTrace trace;
    std::vector<int> lineRanks;
    std::vector<int> stayRanks;
    std::vector<int> allocationRanks;
    std::vector<int> ruleRanks;
    const NightlyAllocationCoverage firstCoverage = nights[seed.nights.front()].coverage;
    bool sameCoverage = true;
    for (std::size_t index : seed.nights) {
        const NightFact& night = nights[index];
        total += night.amount;
        exactNights += night.exact ? 1 : 0;
        sameCoverage = sameCoverage && night.coverage == firstCoverage;
        overlappingTags = overlappingTags || night.tagIds.size() > 1;
        lineRanks.insert(lineRanks.end(), night.lineRanks.begin(), night.lineRanks.end());
        stayRanks.insert(stayRanks.end(), night.stayRanks.begin(), night.stayRanks.end());
        allocationRanks.insert(allocationRanks.end(), night.allocationRanks.begin(),
                               night.allocationRanks.end());
        ruleRanks.push_back(night.weekendRuleRank);
        // Seeds take their nights in night-key order, once each.
        trace.nightKeys.append(night.key);
    }
    ScalarResult<Money> revenue =
        fitsSigned64(total)
            ? Money::fromMinorUnits(request.currency(), static_cast<std::int64_t>(total))
            : scalarRejected(ScalarFailureCode::overflow, QStringLiteral("rate_bucket_sum"));
    if (!revenue) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::overflow, "rate_bucket_sum");
    }
    trace.lineIds = ranks.lines.textsOf(lineRanks);
    trace.stayIds = ranks.stays.textsOf(stayRanks);
    trace.allocationResultIds = ranks.allocations.textsOf(allocationRanks);
    trace.weekendRuleIds = ranks.weekendRules.textsOf(ruleRanks);

    const auto count = static_cast<std::int64_t>(seed.nights.size());
    ExactRatio rate = ExactRatio::create(base::BigInteger(revenue->minorUnits()), count).value();
    ExactRatio coverageShare = ExactRatio::create(exactNights, count).value();
    const LocalRateTarget* target = targetFor(request, seed.dimension, seed.key);
    std::optional<ExactRatio> variance;
    if (target) {
        variance = rate.subtract(target->targetMinorUnitsPerNight());
    }
    const QString bucketId =
        QStringLiteral("rate-bucket:") +
        fingerprintDigest(QString(request.analyticsId() + QLatin1Char(':') +
                                  base::enumText(seed.dimension) + QLatin1Char(':') + seed.key))
            .left(32);
    return BucketBuild{RateBucket(bucketId, seed.dimension, seed.key, std::move(*revenue), count,
                                  std::move(rate), std::move(coverageShare),
                                  sameCoverage ? firstCoverage : NightlyAllocationCoverage::mixed,
                                  seed.dimension == RateDimension::dateTag && overlappingTags,
                                  seed.nonAdditive, target ? std::optional(*target) : std::nullopt,
                                  std::move(variance), std::move(trace)),
                       &seed,
                       std::move(lineRanks),
                       std::move(stayRanks),
                       std::move(allocationRanks),
                       std::move(ruleRanks)};
}

void writeRanks(JsonDigestWriter& digest, const char* key, const std::vector<int>& sortedRanks,
                const TextRanks& texts) {
    digest.key(key);
    digest.beginArray();
    for (int rank : sortedRanks) {
        digest.compactValue(texts.compactJsonOf(rank));
    }
    digest.endArray();
}

// Writes exactly what RateBucket::toJson() writes, taking the trace lists from
// the ranks instead of building them as JSON values.
void writeBucket(JsonDigestWriter& digest, const BucketBuild& build,
                 const std::vector<NightFact>& nights, const RunRanks& ranks) {
    digest.beginObject();
    const base::JsonObject summary = build.bucket.toJsonWithoutTrace();
    for (const auto& [key, value] : summary.members()) {
        digest.member(key.toLatin1().constData(), value);
    }
    digest.key("trace");
    digest.beginObject();
    writeRanks(digest, "line_ids", build.lineRanks, ranks.lines);
    writeRanks(digest, "stay_ids", build.stayRanks, ranks.stays);
    writeRanks(digest, "allocation_result_ids", build.allocationRanks, ranks.allocations);
    digest.key("night_keys");
    digest.beginArray();
    for (std::size_t index : build.seed->nights) {
        digest.compactValue(nights[index].compactKey);
    }
    digest.endArray();
    writeRanks(digest, "weekend_rule_ids", build.ruleRanks, ranks.weekendRules);
    digest.endObject();
    digest.endObject();
}

// One allocation per result id; a repeat must be the same allocation.
RateAnalyticsOutcome<QList<NightlyAllocation>> rateKeptAllocations(
    const QList<NightlyAllocation>& allocations) {
    std::vector<const NightlyAllocation*> sorted;
    sorted.reserve(static_cast<std::size_t>(allocations.size()));
    for (const NightlyAllocation& allocation : allocations) {
        sorted.push_back(&allocation);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->resultId() < b->resultId(); });
    QList<NightlyAllocation> kept;
    kept.reserve(allocations.size());
    for (const NightlyAllocation* allocation : sorted) {
        if (!kept.isEmpty() && kept.last().resultId() == allocation->resultId()) {
            if (kept.last().resultFingerprint() != allocation->resultFingerprint()) {
                return rateAnalyticsRejected(RateAnalyticsFailureCode::duplicateConflict,
                                             kRateAnalyticsEngineOperation,
                                             {allocation->resultId()});
            }
            continue;
        }
        kept.append(*allocation);
    }
    return kept;
}

// The allocations left out of the run, and a fact for every line of the others
// that falls in the period. The facts point into the kept allocations.
struct RateLineSelection {
    QList<RateAllocationExclusion> exclusions;
    bool incompleteExcluded = false;
    std::vector<LineFact> lineFacts;
};

std::optional<RateAllocationExclusionCode> rateExclusionOf(const NightlyAllocation& allocation,
                                                           const ResolvedFinancialScope& scope,
                                                           const QSet<QString>& inScope,
                                                           const InclusiveDateRange& period) {
    const NightlyAllocationRequest& source = allocation.request();
    if (source.portfolioId() != scope.portfolioId() || !inScope.contains(source.propertyId())) {
        return RateAllocationExclusionCode::outOfScope;
    }
    if (source.propertyArchived() && scope.archiveRule() == ArchiveRule::excludeArchived) {
        return RateAllocationExclusionCode::archivedProperty;
    }
    if (!stayTouchesPeriod(source.stayRange(), period)) {
        return RateAllocationExclusionCode::outsidePeriod;
    }
    if (allocation.coverage() == NightlyAllocationCoverage::incomplete) {
        return RateAllocationExclusionCode::incompleteNightlyAllocation;
    }
    return std::nullopt;
}

RateAnalyticsOutcome<RateLineSelection> rateSelectLines(const QList<NightlyAllocation>& kept,
                                                        const RateAnalyticsRequest& request) {
    const ResolvedFinancialScope& scope = request.scope();
    const InclusiveDateRange& period = request.resolvedPeriod().range();
    const QSet<QString> inScope(scope.propertyIds().cbegin(), scope.propertyIds().cend());
    RateLineSelection selection;
    QSet<QString> seenLineIds;
    for (const NightlyAllocation& allocation : kept) {
        if (allocation.request().currency() != request.currency()) {
            return rateAnalyticsRejected(RateAnalyticsFailureCode::currencyMismatch,
                                         kRateAnalyticsEngineOperation, {allocation.resultId()});
        }
        const std::optional<RateAllocationExclusionCode> excluded =
            rateExclusionOf(allocation, scope, inScope, period);
        if (excluded) {
            selection.incompleteExcluded =
                selection.incompleteExcluded ||
                *excluded == RateAllocationExclusionCode::incompleteNightlyAllocation;
            selection.exclusions.append(RateAllocationExclusion(allocation.resultId(), *excluded));
            continue;
        }
        for (const NightlyValueLine& line : allocation.effectiveLines()) {
            if (!period.contains(line.nightDate())) {
                continue;
            }
            if (seenLineIds.contains(line.lineId())) {
                return rateAnalyticsRejected(RateAnalyticsFailureCode::duplicateConflict,
                                             kRateAnalyticsEngineOperation, {line.lineId()});
            }
            seenLineIds.insert(line.lineId());
            selection.lineFacts.push_back(LineFact{nightKeyOf(line.propertyId(), line.nightDate()),
                                                   &line, &allocation.resultId()});
        }
    }
    std::sort(selection.exclusions.begin(), selection.exclusions.end(),
              [](const auto& a, const auto& b) {
                  if (a.allocationResultId() != b.allocationResultId()) {
                      return a.allocationResultId() < b.allocationResultId();
                  }
                  return base::enumText(a.reason()) < base::enumText(b.reason());
              });
    return selection;
}

// What a night fact looks up: the weekend rules of its property and its tags.
struct RateNightLookups {
    QHash<QString, QList<const EffectiveWeekendRule*>> rulesByProperty;
    QHash<QString, QList<QString>> tagsByNight;
};

RateNightLookups rateNightLookups(const RateAnalyticsRequest& request) {
    RateNightLookups lookups;
    for (const EffectiveWeekendRule& rule : request.weekendRules()) {
        lookups.rulesByProperty[rule.propertyId()].append(&rule);
    }
    for (const LocalDateTagAssignment& assignment : request.tagAssignments()) {
        lookups.tagsByNight[nightKeyOf(assignment.propertyId(), assignment.localDate())].append(
            assignment.tagId());
    }
    return lookups;
}

// Sorts the line facts by night key and line id, ranks every id of the run and
// gives each fact the ranks of its line, stay and allocation.
RunRanks rateRankRun(const RateAnalyticsRequest& request, const QList<NightlyAllocation>& kept,
                     std::vector<LineFact>& lineFacts) {
    std::sort(lineFacts.begin(), lineFacts.end(), [](const LineFact& a, const LineFact& b) {
        if (a.nightKey != b.nightKey) {
            return a.nightKey < b.nightKey;
        }
        return a.line->lineId() < b.line->lineId();
    });
    RunRanks ranks;
    {
        // Line ids are distinct (selecting the lines refused a repeat): their rank is
        // their place in code-unit order.
        std::vector<std::size_t> byLineId(lineFacts.size());
        std::iota(byLineId.begin(), byLineId.end(), std::size_t{0});
        std::sort(byLineId.begin(), byLineId.end(), [&](std::size_t a, std::size_t b) {
            return lineFacts[a].line->lineId() < lineFacts[b].line->lineId();
        });
        QList<QString> lineIds;
        lineIds.reserve(static_cast<qsizetype>(lineFacts.size()));
        for (std::size_t rank = 0; rank < byLineId.size(); ++rank) {
            lineFacts[byLineId[rank]].lineRank = static_cast<int>(rank);
            lineIds.append(lineFacts[byLineId[rank]].line->lineId());
        }
        ranks.lines.freezeSorted(std::move(lineIds));
    }
    for (const NightlyAllocation& allocation : kept) {
        ranks.stays.add(allocation.request().stayId());
        ranks.allocations.add(allocation.resultId());
    }
    ranks.stays.freeze();
    ranks.allocations.freeze();
    {
        // Facts of one allocation mostly follow each other.
        const QString* previous = nullptr;
        int stayRank = 0;
        int allocationRank = 0;
        for (LineFact& fact : lineFacts) {
            if (fact.allocationResultId != previous) {
                previous = fact.allocationResultId;
                stayRank = ranks.stays.rankOf(fact.line->stayId());
                allocationRank = ranks.allocations.rankOf(*fact.allocationResultId);
            }
            fact.stayRank = stayRank;
            fact.allocationRank = allocationRank;
        }
    }
    ranks.weekendRules.add(defaultWeekendRuleId);
    for (const EffectiveWeekendRule& rule : request.weekendRules()) {
        ranks.weekendRules.add(rule.ruleId());
    }
    ranks.weekendRules.freeze();
    return ranks;
}

// The weekend class of a night under its property's rule (else Friday and
// Saturday), and its distinct tags.
void classifyRateNight(NightFact& night, const RateNightLookups& lookups, const RunRanks& ranks) {
    const EffectiveWeekendRule* rule = nullptr;
    for (const EffectiveWeekendRule* candidate : lookups.rulesByProperty.value(night.propertyId)) {
        if (candidate->appliesOn(night.date)) {
            rule = candidate;
            break;
        }
    }
    const int weekday = isoWeekday(night.date);
    const bool weekend = rule ? rule->isWeekend(weekday) : (weekday == 5 || weekday == 6);
    night.weekendClass = weekend ? WeekendClass::weekend : WeekendClass::weekday;
    night.weekendRuleRank = ranks.weekendRules.rankOf(rule ? rule->ruleId() : defaultWeekendRuleId);
    night.tagIds = lookups.tagsByNight.value(night.key);
    sortUnique(night.tagIds);
}

// One night fact per listing night from the line facts sorted by night key.
RateAnalyticsOutcome<std::vector<NightFact>> rateCollapseNights(
    const std::vector<LineFact>& lineFacts, const RateNightLookups& lookups,
    const RunRanks& ranks) {
    std::vector<NightFact> nights;
    for (std::size_t begin = 0; begin < lineFacts.size();) {
        std::size_t end = begin;
        const NightlyValueLine& first = *lineFacts[begin].line;
        NightFact night(lineFacts[begin].nightKey, first.propertyId(), first.nightDate(),
                        coverageOf(first.provenance()));
        WideSum nightSum = 0;
        for (; end < lineFacts.size() && lineFacts[end].nightKey == night.key; ++end) {
            const NightlyValueLine& line = *lineFacts[end].line;
            nightSum += line.amount().minorUnits();
            if (coverageOf(line.provenance()) != night.coverage) {
                night.coverage = NightlyAllocationCoverage::mixed;
            }
            night.exact = night.exact && line.isExact();
            night.lineRanks.push_back(lineFacts[end].lineRank);
            night.stayRanks.push_back(lineFacts[end].stayRank);
            night.allocationRanks.push_back(lineFacts[end].allocationRank);
        }
        if (!fitsSigned64(nightSum)) {
            return rateAnalyticsRejected(RateAnalyticsFailureCode::overflow, "rate_night_collapse");
        }
        night.amount = static_cast<std::int64_t>(nightSum);
        classifyRateNight(night, lookups, ranks);
        nights.push_back(std::move(night));
        begin = end;
    }
    return nights;
}

// Seeds along the ten dimensions, each taking its nights in night-key order.
std::vector<Seed> rateCollectSeeds(const RateAnalyticsRequest& request,
                                   const std::vector<NightFact>& nights) {
    const ResolvedFinancialScope& scope = request.scope();
    const InclusiveDateRange& period = request.resolvedPeriod().range();
    const QList<RatePropertyGroup>& groups = request.propertyGroups();
    QHash<QString, int> groupsPerProperty;
    for (const RatePropertyGroup& group : groups) {
        for (const QString& propertyId : group.propertyIds()) {
            ++groupsPerProperty[propertyId];
        }
    }
    QHash<QString, QList<qsizetype>> groupsOfProperty;
    std::vector<bool> groupNonAdditive;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        bool shares = false;
        for (const QString& propertyId : groups[g].propertyIds()) {
            groupsOfProperty[propertyId].append(g);
            shares = shares || groupsPerProperty.value(propertyId) > 1;
        }
        groupNonAdditive.push_back(groups[g].nonAdditive() || shares);
    }
    const QString periodKey =
        period.start().toIso8601String() + QLatin1Char(':') + period.end().toIso8601String();
    static const std::array<QString, 7> weekdayKeys{u"1"_s, u"2"_s, u"3"_s, u"4"_s,
                                                    u"5"_s, u"6"_s, u"7"_s};
    SeedCollector collector;
    for (std::size_t i = 0; i < nights.size(); ++i) {
        const NightFact& night = nights[i];
        collector.add(RateDimension::portfolio, scope.portfolioId(), scope.nonAdditive(), i);
        collector.add(RateDimension::property, night.propertyId, false, i);
        for (qsizetype g : groupsOfProperty.value(night.propertyId)) {
            collector.add(RateDimension::propertyGroup, groups[g].groupId(),
                          groupNonAdditive[static_cast<std::size_t>(g)], i);
        }
        collector.add(RateDimension::calendarMonth, isoText(night.date, false), false, i);
        collector.add(RateDimension::calendarYear, QString::number(night.date.year()), false, i);
        collector.add(RateDimension::isoWeekday,
                      weekdayKeys[static_cast<std::size_t>(isoWeekday(night.date) - 1)], false, i);
        collector.add(RateDimension::weekendClass, base::enumText(night.weekendClass), false, i);
        collector.add(RateDimension::nightlyProvenance, base::enumText(night.coverage), false, i);
        collector.add(RateDimension::comparisonPeriod, periodKey, false, i);
        for (const QString& tagId : night.tagIds) {
            collector.add(RateDimension::dateTag, tagId, night.tagIds.size() > 1, i);
        }
    }
    return std::move(collector.seeds());
}

// One bucket per seed, sorted by dimension text, then key. The builds point
// into the seeds.
RateAnalyticsOutcome<std::vector<BucketBuild>> rateBuildBuckets(
    const std::vector<Seed>& seeds, const std::vector<NightFact>& nights, const RunRanks& ranks,
    const RateAnalyticsRequest& request) {
    std::vector<BucketBuild> builds;
    builds.reserve(seeds.size());
    for (const Seed& seed : seeds) {
        RateAnalyticsOutcome<BucketBuild> build = bucketOf(seed, nights, ranks, request);
        if (!build) {
            return std::unexpected(build.error());
        }
        builds.push_back(std::move(*build));
    }
    std::sort(builds.begin(), builds.end(), [](const BucketBuild& a, const BucketBuild& b) {
        const QString dimensionA = base::enumText(a.bucket.dimension());
        const QString dimensionB = base::enumText(b.bucket.dimension());
        if (dimensionA != dimensionB) {
            return dimensionA < dimensionB;
        }
        return a.bucket.dimensionKey() < b.bucket.dimensionKey();
    });
    return builds;
}

RateAnalyticsQuality rateQuality(bool incompleteExcluded, const std::vector<NightFact>& nights) {
    if (incompleteExcluded) {
        return RateAnalyticsQuality::incomplete;
    }
    if (nights.empty()) {
        return RateAnalyticsQuality::notApplicable;
    }
    if (std::any_of(nights.cbegin(), nights.cend(), [](const NightFact& night) {
            return night.coverage == NightlyAllocationCoverage::derived ||
                   night.coverage == NightlyAllocationCoverage::mixed;
        })) {
        return RateAnalyticsQuality::mixed;
    }
    return RateAnalyticsQuality::complete;
}

QList<QString> rateWarnings(bool incompleteExcluded, const QList<RateBucket>& buckets,
                            const ResolvedFinancialScope& scope) {
    QList<QString> warnings;
    if (incompleteExcluded) {
        warnings.append(QStringLiteral("incomplete_nightly_allocation_excluded"));
    }
    if (std::any_of(buckets.cbegin(), buckets.cend(),
                    [](const RateBucket& bucket) { return bucket.overlappingTags(); })) {
        warnings.append(QStringLiteral("overlapping_tag_views_nonadditive"));
    }
    if (scope.nonAdditive()) {
        warnings.append(QStringLiteral("scope_nonadditive"));
    }
    std::sort(warnings.begin(), warnings.end());
    return warnings;
}

// The fingerprint, streamed: the trace lists of large buckets are long.
QString rateFingerprint(const RateAnalyticsRequest& request, RateAnalyticsQuality quality,
                        const std::vector<BucketBuild>& builds,
                        const std::vector<NightFact>& nights, const RunRanks& ranks,
                        const QList<NightlyAllocation>& kept,
                        const QList<RateAllocationExclusion>& exclusions,
                        const QList<QString>& warnings) {
    JsonDigestWriter digest;
    digest.beginObject();
    digest.member("request", request.toJson());
    digest.member("quality", base::enumText(quality));
    digest.key("buckets");
    digest.beginArray();
    for (const BucketBuild& build : builds) {
        writeBucket(digest, build, nights, ranks);
    }
    digest.endArray();
    digest.key("input_fingerprints");
    digest.beginArray();
    for (const NightlyAllocation& allocation : kept) {
        digest.value(allocation.resultFingerprint());
    }
    digest.endArray();
    digest.key("exclusions");
    digest.beginArray();
    for (const RateAllocationExclusion& exclusion : exclusions) {
        digest.value(exclusion.toJson());
    }
    digest.endArray();
    digest.key("warnings");
    digest.beginArray();
    for (const QString& warning : warnings) {
        digest.value(warning);
    }
    digest.endArray();
    digest.endObject();
    return digest.finishHex();
}

}  // namespace

int isoWeekday(const LocalDate& date) {
    // 2000-01-03 was a Monday.
    static const LocalDate monday = LocalDate::create(2000, 1, 3).value();
    const std::int64_t offset = monday.daysUntil(date) % 7;
    return static_cast<int>(offset < 0 ? offset + 7 : offset) + 1;
}

RateAnalyticsOutcome<RateAnalyticsResult> RateAnalyticsEngine::calculate(
    const QList<NightlyAllocation>& allocations, const RateAnalyticsRequest& request) {
    // 1. One allocation per result id.
    RateAnalyticsOutcome<QList<NightlyAllocation>> deduplicated = rateKeptAllocations(allocations);
    if (!deduplicated) {
        return std::unexpected(deduplicated.error());
    }
    QList<NightlyAllocation> kept = std::move(*deduplicated);

    // 2. Exclusions and line facts.
    RateAnalyticsOutcome<RateLineSelection> selection = rateSelectLines(kept, request);
    if (!selection) {
        return std::unexpected(selection.error());
    }

    // 3 and 4. One night fact per listing night, with its weekend class and tags.
    const RateNightLookups lookups = rateNightLookups(request);
    const RunRanks ranks = rateRankRun(request, kept, selection->lineFacts);
    RateAnalyticsOutcome<std::vector<NightFact>> nights =
        rateCollapseNights(selection->lineFacts, lookups, ranks);
    if (!nights) {
        return std::unexpected(nights.error());
    }

    // 5. Seeds along the ten dimensions.
    const std::vector<Seed> seeds = rateCollectSeeds(request, *nights);

    // 6. Buckets.
    RateAnalyticsOutcome<std::vector<BucketBuild>> builds =
        rateBuildBuckets(seeds, *nights, ranks, request);
    if (!builds) {
        return std::unexpected(builds.error());
    }
    QList<RateBucket> buckets;
    buckets.reserve(static_cast<qsizetype>(builds->size()));
    for (const BucketBuild& build : *builds) {
        buckets.append(build.bucket);
    }

    // 7 and 8. Quality and warnings.
    const RateAnalyticsQuality quality = rateQuality(selection->incompleteExcluded, *nights);
    QList<QString> warnings = rateWarnings(selection->incompleteExcluded, buckets, request.scope());

    // 9. Fingerprint.
    QString fingerprint = rateFingerprint(request, quality, *builds, *nights, ranks, kept,
                                          selection->exclusions, warnings);

    return RateAnalyticsResult(request, quality, std::move(buckets), std::move(kept),
                               std::move(selection->exclusions), std::move(warnings),
                               std::move(fingerprint));
}

}  // namespace corvel::engine
