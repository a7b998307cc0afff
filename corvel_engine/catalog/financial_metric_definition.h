#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/vocabulary/financial_basis.h"
#include "corvel_engine/vocabulary/metric_unit.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

class FinancialMetricCatalog;

// One metric the engine knows: its id, owning rule section, unit, bases and,
// for quotient metrics, the two metrics it divides. Only the catalog makes these.
class FinancialMetricDefinition {
public:
    const QString& metricId() const { return metricId_; }
    const QString& authorityOwner() const { return authorityOwner_; }
    MetricUnit unit() const { return unit_; }
    const QList<FinancialBasis>& supportedBases() const { return supportedBases_; }
    bool supportsBasis(FinancialBasis basis) const { return supportedBases_.contains(basis); }
    bool comparisonSupported() const { return true; }
    bool rankingSupported() const { return true; }
    bool qualityRequired() const { return true; }
    const std::optional<QString>& numeratorMetricId() const { return numeratorMetricId_; }
    const std::optional<QString>& denominatorMetricId() const { return denominatorMetricId_; }
    bool requiresCategoryId() const { return requiresCategoryId_; }
    bool section05MayCalculate() const { return section05MayCalculate_; }

    QString labelKey() const;
    QString helpKey() const;

    // {"metric_id", "authority_owner", "unit", "supported_bases",
    //  "comparison_supported", "ranking_supported", "quality_required",
    //  "numerator_metric_id", "denominator_metric_id", "requires_category_id",
    //  "section05_may_calculate", "label_key", "help_key"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialMetricDefinition&,
                           const FinancialMetricDefinition&) = default;

private:
    friend class FinancialMetricCatalog;

    FinancialMetricDefinition(QString metricId, QString authorityOwner, MetricUnit unit,
                              QList<FinancialBasis> supportedBases,
                              std::optional<QString> numeratorMetricId,
                              std::optional<QString> denominatorMetricId, bool requiresCategoryId,
                              bool section05MayCalculate)
        : metricId_(std::move(metricId)),
          authorityOwner_(std::move(authorityOwner)),
          unit_(unit),
          supportedBases_(std::move(supportedBases)),
          numeratorMetricId_(std::move(numeratorMetricId)),
          denominatorMetricId_(std::move(denominatorMetricId)),
          requiresCategoryId_(requiresCategoryId),
          section05MayCalculate_(section05MayCalculate) {}

    QString metricId_;
    QString authorityOwner_;
    MetricUnit unit_;
    QList<FinancialBasis> supportedBases_;
    std::optional<QString> numeratorMetricId_;
    std::optional<QString> denominatorMetricId_;
    bool requiresCategoryId_;
    bool section05MayCalculate_;
};

}  // namespace corvel::engine
