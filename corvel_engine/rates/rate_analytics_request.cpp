#include "corvel_engine/rates/rate_analytics_request.h"

#include "corvel_engine/catalog/financial_metric_catalog.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace corvel::engine {

namespace {

constexpr const char* kRateAnalyticsRequestOperation = "rate_analytics_request_create";
const QString rateMetricId = QStringLiteral("accommodation_revenue_per_booked_night");

template <class T, class IdOf>
bool idsUnique(const QList<T>& items, IdOf idOf) {
    QSet<QString> seen;
    for (const T& item : items) {
        if (seen.contains(idOf(item))) {
            return false;
        }
        seen.insert(idOf(item));
    }
    return true;
}

// An absent end is open. Sorted by start within each key, so two ranges of one
// key overlap exactly when some range reaches the start of the next one.
template <class T>
bool rangesOverlap(const T& earlier, const T& later) {
    return !earlier.endInclusive() || later.start() <= *earlier.endInclusive();
}

template <class T>
base::JsonArray jsonList(const QList<T>& items) {
    base::JsonArray array;
    array.reserve(items.size());
    for (const T& item : items) {
        array.append(item.toJson());
    }
    return array;
}

}  // namespace

RateAnalyticsOutcome<RateAnalyticsRequest> RateAnalyticsRequest::create(
    const QString& analyticsId, const CalculationVersion& calculationVersion,
    const CurrencyCode& currency, const ExactRatio& minimumExactCoverage,
    const ResolvedPeriod& resolvedPeriod, const QList<RatePropertyGroup>& propertyGroups,
    const ResolvedFinancialScope& scope, const QList<LocalDateTagAssignment>& tagAssignments,
    const QList<LocalDateTag>& tags, const QList<LocalRateTarget>& targets,
    const QList<EffectiveWeekendRule>& weekendRules) {
    using Code = RateAnalyticsFailureCode;
    if (!isStableFinanceId(analyticsId)) {
        return rateAnalyticsRejected(Code::malformedStableId, kRateAnalyticsRequestOperation);
    }
    const FinanceContractResult<FinancialMetricDefinition> metric =
        FinancialMetricCatalog::lookup(rateMetricId);
    if (!metric || metric->unit() != MetricUnit::moneyPerNight) {
        return rateAnalyticsRejected(Code::unsupportedMetric, kRateAnalyticsRequestOperation,
                                     {rateMetricId});
    }
    const VersionResult<CalculationVersion> registered =
        CalculationVersionRegistry::lookupById(u"rate-analysis");
    if (!registered.isSuccess() || *registered != calculationVersion) {
        return rateAnalyticsRejected(Code::calculationVersionMismatch,
                                     kRateAnalyticsRequestOperation);
    }
    if (!minimumExactCoverage.requireUnitInterval().has_value()) {
        return rateAnalyticsRejected(Code::invalidRequest, kRateAnalyticsRequestOperation);
    }

    QList<EffectiveWeekendRule> rules = weekendRules;
    std::sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) {
        return std::tie(a.propertyId(), a.start(), a.ruleId()) <
               std::tie(b.propertyId(), b.start(), b.ruleId());
    });
    QList<LocalDateTag> sortedTags = tags;
    std::sort(sortedTags.begin(), sortedTags.end(),
              [](const auto& a, const auto& b) { return a.tagId() < b.tagId(); });
    QList<LocalDateTagAssignment> assignments = tagAssignments;
    std::sort(assignments.begin(), assignments.end(), [](const auto& a, const auto& b) {
        return std::tie(a.propertyId(), a.localDate(), a.tagId(), a.assignmentId()) <
               std::tie(b.propertyId(), b.localDate(), b.tagId(), b.assignmentId());
    });
    QList<RatePropertyGroup> groups = propertyGroups;
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.groupId() < b.groupId(); });
    QList<LocalRateTarget> sortedTargets = targets;
    std::sort(sortedTargets.begin(), sortedTargets.end(), [](const auto& a, const auto& b) {
        const QString dimensionA = base::enumText(a.dimension());
        const QString dimensionB = base::enumText(b.dimension());
        return std::tie(dimensionA, a.dimensionKey(), a.start(), a.targetId()) <
               std::tie(dimensionB, b.dimensionKey(), b.start(), b.targetId());
    });

    if (!idsUnique(rules, [](const auto& r) { return r.ruleId(); }) ||
        !idsUnique(sortedTags, [](const auto& t) { return t.tagId(); }) ||
        !idsUnique(assignments, [](const auto& a) { return a.assignmentId(); }) ||
        !idsUnique(groups, [](const auto& g) { return g.groupId(); }) ||
        !idsUnique(sortedTargets, [](const auto& t) { return t.targetId(); })) {
        return rateAnalyticsRejected(Code::duplicateConflict, kRateAnalyticsRequestOperation);
    }

    const QSet<QString> inScope(scope.propertyIds().cbegin(), scope.propertyIds().cend());
    QSet<QString> tagIds;
    for (const LocalDateTag& tag : sortedTags) {
        tagIds.insert(tag.tagId());
    }
    const bool rulesInScope = std::all_of(rules.cbegin(), rules.cend(), [&](const auto& rule) {
        return inScope.contains(rule.propertyId());
    });
    const bool assignmentsValid =
        std::all_of(assignments.cbegin(), assignments.cend(), [&](const auto& assignment) {
            return inScope.contains(assignment.propertyId()) && tagIds.contains(assignment.tagId());
        });
    const bool groupsInScope = std::all_of(groups.cbegin(), groups.cend(), [&](const auto& group) {
        return std::all_of(group.propertyIds().cbegin(), group.propertyIds().cend(),
                           [&](const QString& id) { return inScope.contains(id); });
    });
    const bool targetsMatch =
        std::all_of(sortedTargets.cbegin(), sortedTargets.cend(), [&](const auto& target) {
            return target.metricId() == rateMetricId && target.currency() == currency;
        });
    if (!rulesInScope || !assignmentsValid || !groupsInScope || !targetsMatch) {
        return rateAnalyticsRejected(Code::invalidRequest, kRateAnalyticsRequestOperation);
    }

    for (qsizetype i = 1; i < rules.size(); ++i) {
        if (rules[i].propertyId() == rules[i - 1].propertyId() &&
            rangesOverlap(rules[i - 1], rules[i])) {
            return rateAnalyticsRejected(Code::overlappingEffectiveConfiguration,
                                         kRateAnalyticsRequestOperation);
        }
    }
    for (qsizetype i = 1; i < sortedTargets.size(); ++i) {
        const LocalRateTarget& earlier = sortedTargets[i - 1];
        const LocalRateTarget& later = sortedTargets[i];
        if (earlier.metricId() == later.metricId() && earlier.dimension() == later.dimension() &&
            earlier.dimensionKey() == later.dimensionKey() && rangesOverlap(earlier, later)) {
            return rateAnalyticsRejected(Code::overlappingEffectiveConfiguration,
                                         kRateAnalyticsRequestOperation);
        }
    }

    const bool custom = resolvedPeriod.preset() == PeriodPreset::custom;
    FinanceContractResult<RequestedFinancialPeriod> requested = RequestedFinancialPeriod::create(
        resolvedPeriod.preset(), resolvedPeriod.source(), resolvedPeriod.resolvedAsOfDate(),
        custom ? std::optional(resolvedPeriod.range().start()) : std::nullopt,
        custom ? std::optional(resolvedPeriod.range().end()) : std::nullopt);
    if (!requested) {
        return rateAnalyticsRejected(Code::invalidRequest, kRateAnalyticsRequestOperation);
    }

    return RateAnalyticsRequest(analyticsId, scope, std::move(*requested), resolvedPeriod, *metric,
                                currency, std::move(rules), std::move(sortedTags),
                                std::move(assignments), std::move(groups), std::move(sortedTargets),
                                minimumExactCoverage, calculationVersion);
}

base::JsonObject RateAnalyticsRequest::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), QStringLiteral("rate-analytics-request-v1")},
        {QStringLiteral("analytics_id"), analyticsId_},
        {QStringLiteral("scope"), scope_.toJson()},
        {QStringLiteral("requested_period"), requestedPeriod_.toJson()},
        {QStringLiteral("resolved_period"), resolvedPeriod_.toJson()},
        {QStringLiteral("metric_id"), metric_.metricId()},
        {QStringLiteral("unit"), base::enumText(metric_.unit())},
        {QStringLiteral("basis"), base::enumText(basis())},
        {QStringLiteral("currency_code"), currency_.text()},
        {QStringLiteral("weekend_rules"), jsonList(weekendRules_)},
        {QStringLiteral("default_weekend_iso_weekdays"), base::JsonArray{5, 6}},
        {QStringLiteral("tags"), jsonList(tags_)},
        {QStringLiteral("tag_assignments"), jsonList(tagAssignments_)},
        {QStringLiteral("property_groups"), jsonList(propertyGroups_)},
        {QStringLiteral("targets"), jsonList(targets_)},
        {QStringLiteral("minimum_signal_night_count"), minimumSignalNightCount()},
        {QStringLiteral("minimum_exact_coverage"), minimumExactCoverage_.toJson()},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

}  // namespace corvel::engine
