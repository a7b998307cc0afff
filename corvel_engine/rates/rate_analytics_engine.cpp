#include "corvel_engine/rates/rate_analytics_engine.h"

#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace corvel::engine {

namespace {

constexpr const char* operation = "rate_analytics_calculate";
const QString defaultWeekendRuleId = QStringLiteral("product-default-fri-sat-v1");

struct LineFact {
    QString nightKey;
    const NightlyValueLine* line;
    const QString* allocationResultId;
};

struct NightFact {
    NightFact(QString key, QString propertyId, LocalDate date, NightlyAllocationCoverage coverage)
        : key(std::move(key)), propertyId(std::move(propertyId)), date(date), coverage(coverage) {}

    QString key;
    QString propertyId;
    LocalDate date;
    mpz_class amount = 0;
    NightlyAllocationCoverage coverage;
    bool exact = true;
    QList<QString> lineIds;
    QList<QString> stayIds;
    QList<QString> allocationResultIds;
    WeekendClass weekendClass = WeekendClass::weekday;
    QString weekendRuleId;
    QList<QString> tagIds;
};

struct Seed {
    RateDimension dimension;
    QString key;
    bool nonAdditive = false;
    std::vector<std::size_t> nights;
};

void sortDistinct(QList<QString>& texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

QString nightKeyOf(const QString& propertyId, const LocalDate& date) {
    return propertyId + QLatin1Char(':') + date.toIso8601String();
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

QString monthKey(const LocalDate& date) {
    return QStringLiteral("%1-%2")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'));
}

bool stayTouchesPeriod(const StayNightRange& stay, const InclusiveDateRange& period) {
    return stay.checkInDate() <= period.end() && period.start() < stay.checkOutDate();
}

// Collects night facts into seeds keyed by "<dimension>:<key>".
class SeedCollector {
public:
    void add(RateDimension dimension, const QString& key, bool nonAdditive, std::size_t night) {
        const QString seedKey = wireText(dimension) + QLatin1Char(':') + key;
        auto found = index_.constFind(seedKey);
        std::size_t position = 0;
        if (found == index_.constEnd()) {
            position = seeds_.size();
            index_.insert(seedKey, position);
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
    QHash<QString, std::size_t> index_;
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

RateAnalyticsOutcome<RateBucket> bucketOf(const Seed& seed, const std::vector<NightFact>& nights,
                                          const RateAnalyticsRequest& request) {
    mpz_class total = 0;
    std::int64_t exactNights = 0;
    bool overlappingTags = false;
    RateBucketTrace trace;
    const NightlyAllocationCoverage firstCoverage = nights[seed.nights.front()].coverage;
    bool sameCoverage = true;
    for (std::size_t index : seed.nights) {
        const NightFact& night = nights[index];
        total += night.amount;
        exactNights += night.exact ? 1 : 0;
        sameCoverage = sameCoverage && night.coverage == firstCoverage;
        overlappingTags = overlappingTags || night.tagIds.size() > 1;
        trace.lineIds.append(night.lineIds);
        trace.stayIds.append(night.stayIds);
        trace.allocationResultIds.append(night.allocationResultIds);
        trace.nightKeys.append(night.key);
        trace.weekendRuleIds.append(night.weekendRuleId);
    }
    ScalarResult<Money> revenue =
        Money::fromBigIntMinorUnits(request.currency(), total, QStringLiteral("rate_bucket_sum"));
    if (!revenue) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::overflow, "rate_bucket_sum");
    }
    sortDistinct(trace.lineIds);
    sortDistinct(trace.stayIds);
    sortDistinct(trace.allocationResultIds);
    // Nights are added in night-key order and once each per seed.
    sortDistinct(trace.weekendRuleIds);

    const auto count = static_cast<std::int64_t>(seed.nights.size());
    ExactRatio rate = ExactRatio::create(total, count).value();
    ExactRatio coverageShare = ExactRatio::create(exactNights, count).value();
    const LocalRateTarget* target = targetFor(request, seed.dimension, seed.key);
    std::optional<ExactRatio> variance;
    if (target) {
        variance = rate.subtract(target->targetMinorUnitsPerNight());
    }
    const QString bucketId =
        QStringLiteral("rate-bucket:") +
        fingerprintDigest(QString(request.analyticsId() + QLatin1Char(':') +
                                  wireText(seed.dimension) + QLatin1Char(':') + seed.key))
            .left(32);
    return RateBucket(
        bucketId, seed.dimension, seed.key, std::move(*revenue), count, std::move(rate),
        std::move(coverageShare), sameCoverage ? firstCoverage : NightlyAllocationCoverage::mixed,
        seed.dimension == RateDimension::dateTag && overlappingTags, seed.nonAdditive,
        target ? std::optional(*target) : std::nullopt, std::move(variance), std::move(trace));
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
    using Code = RateAnalyticsFailureCode;
    const ResolvedFinancialScope& scope = request.scope();
    const InclusiveDateRange& period = request.resolvedPeriod().range();

    // 1. One allocation per result id; a repeat must be the same allocation.
    QList<NightlyAllocation> sorted = allocations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.resultId() < b.resultId(); });
    QList<NightlyAllocation> kept;
    kept.reserve(sorted.size());
    for (NightlyAllocation& allocation : sorted) {
        if (!kept.isEmpty() && kept.last().resultId() == allocation.resultId()) {
            if (kept.last().resultFingerprint() != allocation.resultFingerprint()) {
                return rateAnalyticsRejected(Code::duplicateConflict, operation,
                                             {allocation.resultId()});
            }
            continue;
        }
        kept.append(std::move(allocation));
    }

    // 2. Exclusions and line facts.
    const QSet<QString> inScope(scope.propertyIds().cbegin(), scope.propertyIds().cend());
    QList<RateAllocationExclusion> exclusions;
    bool incompleteExcluded = false;
    std::vector<LineFact> lineFacts;
    QSet<QString> seenLineIds;
    for (const NightlyAllocation& allocation : kept) {
        const NightlyAllocationRequest& source = allocation.request();
        if (source.currency() != request.currency()) {
            return rateAnalyticsRejected(Code::currencyMismatch, operation,
                                         {allocation.resultId()});
        }
        std::optional<RateAllocationExclusionCode> excluded;
        if (source.portfolioId() != scope.portfolioId() || !inScope.contains(source.propertyId())) {
            excluded = RateAllocationExclusionCode::outOfScope;
        } else if (source.propertyArchived() &&
                   scope.archiveRule() == ArchiveRule::excludeArchived) {
            excluded = RateAllocationExclusionCode::archivedProperty;
        } else if (!stayTouchesPeriod(source.stayRange(), period)) {
            excluded = RateAllocationExclusionCode::outsidePeriod;
        } else if (allocation.coverage() == NightlyAllocationCoverage::incomplete) {
            excluded = RateAllocationExclusionCode::incompleteNightlyAllocation;
            incompleteExcluded = true;
        }
        if (excluded) {
            exclusions.append(RateAllocationExclusion(allocation.resultId(), *excluded));
            continue;
        }
        for (const NightlyValueLine& line : allocation.effectiveLines()) {
            if (!period.contains(line.nightDate())) {
                continue;
            }
            if (seenLineIds.contains(line.lineId())) {
                return rateAnalyticsRejected(Code::duplicateConflict, operation, {line.lineId()});
            }
            seenLineIds.insert(line.lineId());
            lineFacts.push_back(LineFact{nightKeyOf(line.propertyId(), line.nightDate()), &line,
                                         &allocation.resultId()});
        }
    }
    std::sort(exclusions.begin(), exclusions.end(), [](const auto& a, const auto& b) {
        if (a.allocationResultId() != b.allocationResultId()) {
            return a.allocationResultId() < b.allocationResultId();
        }
        return wireText(a.reason()) < wireText(b.reason());
    });

    // 3 and 4. One night fact per listing night, with its weekend class and tags.
    QHash<QString, QList<const EffectiveWeekendRule*>> rulesByProperty;
    for (const EffectiveWeekendRule& rule : request.weekendRules()) {
        rulesByProperty[rule.propertyId()].append(&rule);
    }
    QHash<QString, QList<QString>> tagsByNight;
    for (const LocalDateTagAssignment& assignment : request.tagAssignments()) {
        tagsByNight[nightKeyOf(assignment.propertyId(), assignment.localDate())].append(
            assignment.tagId());
    }
    std::sort(lineFacts.begin(), lineFacts.end(), [](const LineFact& a, const LineFact& b) {
        if (a.nightKey != b.nightKey) {
            return a.nightKey < b.nightKey;
        }
        return a.line->lineId() < b.line->lineId();
    });
    std::vector<NightFact> nights;
    for (std::size_t begin = 0; begin < lineFacts.size();) {
        std::size_t end = begin;
        const NightlyValueLine& first = *lineFacts[begin].line;
        NightFact night(lineFacts[begin].nightKey, first.propertyId(), first.nightDate(),
                        coverageOf(first.provenance()));
        for (; end < lineFacts.size() && lineFacts[end].nightKey == night.key; ++end) {
            const NightlyValueLine& line = *lineFacts[end].line;
            night.amount += line.amount().bigMinorUnits();
            if (coverageOf(line.provenance()) != night.coverage) {
                night.coverage = NightlyAllocationCoverage::mixed;
            }
            night.exact = night.exact && line.isExact();
            night.lineIds.append(line.lineId());
            night.stayIds.append(line.stayId());
            night.allocationResultIds.append(*lineFacts[end].allocationResultId);
        }
        if (!Money::fromBigIntMinorUnits(request.currency(), night.amount,
                                         QStringLiteral("rate_night_collapse"))) {
            return rateAnalyticsRejected(Code::overflow, "rate_night_collapse");
        }
        sortDistinct(night.stayIds);
        sortDistinct(night.allocationResultIds);

        const EffectiveWeekendRule* rule = nullptr;
        for (const EffectiveWeekendRule* candidate : rulesByProperty.value(night.propertyId)) {
            if (candidate->appliesOn(night.date)) {
                rule = candidate;
                break;
            }
        }
        const int weekday = isoWeekday(night.date);
        const bool weekend = rule ? rule->isWeekend(weekday) : (weekday == 5 || weekday == 6);
        night.weekendClass = weekend ? WeekendClass::weekend : WeekendClass::weekday;
        night.weekendRuleId = rule ? rule->ruleId() : defaultWeekendRuleId;
        night.tagIds = tagsByNight.value(night.key);
        sortDistinct(night.tagIds);
        nights.push_back(std::move(night));
        begin = end;
    }

    // 5. Seeds along the ten dimensions.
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
    SeedCollector collector;
    for (std::size_t i = 0; i < nights.size(); ++i) {
        const NightFact& night = nights[i];
        collector.add(RateDimension::portfolio, scope.portfolioId(), scope.nonAdditive(), i);
        collector.add(RateDimension::property, night.propertyId, false, i);
        for (qsizetype g : groupsOfProperty.value(night.propertyId)) {
            collector.add(RateDimension::propertyGroup, groups[g].groupId(),
                          groupNonAdditive[static_cast<std::size_t>(g)], i);
        }
        collector.add(RateDimension::calendarMonth, monthKey(night.date), false, i);
        collector.add(RateDimension::calendarYear, QString::number(night.date.year()), false, i);
        collector.add(RateDimension::isoWeekday, QString::number(isoWeekday(night.date)), false, i);
        collector.add(RateDimension::weekendClass, wireText(night.weekendClass), false, i);
        collector.add(RateDimension::nightlyProvenance, wireText(night.coverage), false, i);
        collector.add(RateDimension::comparisonPeriod, periodKey, false, i);
        for (const QString& tagId : night.tagIds) {
            collector.add(RateDimension::dateTag, tagId, night.tagIds.size() > 1, i);
        }
    }

    // 6. Buckets.
    QList<RateBucket> buckets;
    buckets.reserve(static_cast<qsizetype>(collector.seeds().size()));
    for (const Seed& seed : collector.seeds()) {
        RateAnalyticsOutcome<RateBucket> bucket = bucketOf(seed, nights, request);
        if (!bucket) {
            return std::unexpected(bucket.error());
        }
        buckets.append(std::move(*bucket));
    }
    std::sort(buckets.begin(), buckets.end(), [](const RateBucket& a, const RateBucket& b) {
        const QString dimensionA = wireText(a.dimension());
        const QString dimensionB = wireText(b.dimension());
        if (dimensionA != dimensionB) {
            return dimensionA < dimensionB;
        }
        return a.dimensionKey() < b.dimensionKey();
    });

    // 7 and 8. Quality and warnings.
    RateAnalyticsQuality quality = RateAnalyticsQuality::complete;
    if (incompleteExcluded) {
        quality = RateAnalyticsQuality::incomplete;
    } else if (nights.empty()) {
        quality = RateAnalyticsQuality::notApplicable;
    } else if (std::any_of(nights.cbegin(), nights.cend(), [](const NightFact& night) {
                   return night.coverage == NightlyAllocationCoverage::derived ||
                          night.coverage == NightlyAllocationCoverage::mixed;
               })) {
        quality = RateAnalyticsQuality::mixed;
    }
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

    // 9. Fingerprint, streamed: the trace lists of large buckets are long.
    JsonDigestWriter digest;
    digest.beginObject();
    digest.member("request", request.toJson());
    digest.member("quality", wireText(quality));
    digest.key("buckets");
    digest.beginArray();
    for (const RateBucket& bucket : buckets) {
        digest.value(bucket.toJson());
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

    return RateAnalyticsResult(request, quality, std::move(buckets), std::move(kept),
                               std::move(exclusions), std::move(warnings), digest.finishHex());
}

}  // namespace corvel::engine
