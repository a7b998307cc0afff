#pragma once

#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/rates/effective_weekend_rule.h"
#include "corvel_engine/rates/local_date_tag.h"
#include "corvel_engine/rates/local_date_tag_assignment.h"
#include "corvel_engine/rates/local_rate_target.h"
#include "corvel_engine/rates/rate_property_group.h"
#include "corvel_engine/scope/resolved_financial_scope.h"
#include "corvel_engine/time/requested_financial_period.h"
#include "corvel_engine/time/resolved_period.h"
#include "corvel_engine/version/calculation_version.h"

#include <QList>
#include <QString>

namespace corvel::engine {

// What the realized accommodation rate is computed over: one scope, one period,
// and the owner's local configuration the nights are cut by.
class RateAnalyticsRequest {
public:
    // Nights below this count never carry a pricing signal.
    static constexpr std::int64_t minimumSignalNightCountValue = 2;

    // Operation "rate_analytics_request_create"; see the checks in the source.
    // Every list is kept sorted: weekend rules by property, start and rule id;
    // tags by id; assignments by property, date, tag and id; groups by id;
    // targets by dimension wire text, key, start and id.
    static RateAnalyticsOutcome<RateAnalyticsRequest> create(
        const QString& analyticsId, const CalculationVersion& calculationVersion,
        const CurrencyCode& currency, const ExactRatio& minimumExactCoverage,
        const ResolvedPeriod& resolvedPeriod, const QList<RatePropertyGroup>& propertyGroups,
        const ResolvedFinancialScope& scope, const QList<LocalDateTagAssignment>& tagAssignments,
        const QList<LocalDateTag>& tags, const QList<LocalRateTarget>& targets,
        const QList<EffectiveWeekendRule>& weekendRules);

    const QString& analyticsId() const { return analyticsId_; }
    const ResolvedFinancialScope& scope() const { return scope_; }
    const RequestedFinancialPeriod& requestedPeriod() const { return requestedPeriod_; }
    const ResolvedPeriod& resolvedPeriod() const { return resolvedPeriod_; }
    const FinancialMetricDefinition& metric() const { return metric_; }
    FinancialBasis basis() const { return FinancialBasis::basisIndependent; }
    const CurrencyCode& currency() const { return currency_; }
    const QList<EffectiveWeekendRule>& weekendRules() const { return weekendRules_; }
    const QList<LocalDateTag>& tags() const { return tags_; }
    const QList<LocalDateTagAssignment>& tagAssignments() const { return tagAssignments_; }
    const QList<RatePropertyGroup>& propertyGroups() const { return propertyGroups_; }
    const QList<LocalRateTarget>& targets() const { return targets_; }
    std::int64_t minimumSignalNightCount() const { return minimumSignalNightCountValue; }
    const ExactRatio& minimumExactCoverage() const { return minimumExactCoverage_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"schema_version", "analytics_id", "scope", "requested_period",
    //  "resolved_period", "metric_id", "unit", "basis", "currency_code",
    //  "weekend_rules", "default_weekend_iso_weekdays", "tags", "tag_assignments",
    //  "property_groups", "targets", "minimum_signal_night_count",
    //  "minimum_exact_coverage", "calculation_version"}
    base::JsonObject toJson() const;

private:
    RateAnalyticsRequest(QString analyticsId, ResolvedFinancialScope scope,
                         RequestedFinancialPeriod requestedPeriod, ResolvedPeriod resolvedPeriod,
                         FinancialMetricDefinition metric, CurrencyCode currency,
                         QList<EffectiveWeekendRule> weekendRules, QList<LocalDateTag> tags,
                         QList<LocalDateTagAssignment> tagAssignments,
                         QList<RatePropertyGroup> propertyGroups, QList<LocalRateTarget> targets,
                         ExactRatio minimumExactCoverage, CalculationVersion calculationVersion)
        : analyticsId_(std::move(analyticsId)),
          scope_(std::move(scope)),
          requestedPeriod_(std::move(requestedPeriod)),
          resolvedPeriod_(std::move(resolvedPeriod)),
          metric_(std::move(metric)),
          currency_(std::move(currency)),
          weekendRules_(std::move(weekendRules)),
          tags_(std::move(tags)),
          tagAssignments_(std::move(tagAssignments)),
          propertyGroups_(std::move(propertyGroups)),
          targets_(std::move(targets)),
          minimumExactCoverage_(std::move(minimumExactCoverage)),
          calculationVersion_(std::move(calculationVersion)) {}

    QString analyticsId_;
    ResolvedFinancialScope scope_;
    RequestedFinancialPeriod requestedPeriod_;
    ResolvedPeriod resolvedPeriod_;
    FinancialMetricDefinition metric_;
    CurrencyCode currency_;
    QList<EffectiveWeekendRule> weekendRules_;
    QList<LocalDateTag> tags_;
    QList<LocalDateTagAssignment> tagAssignments_;
    QList<RatePropertyGroup> propertyGroups_;
    QList<LocalRateTarget> targets_;
    ExactRatio minimumExactCoverage_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
