#pragma once

#include "corvel_engine/ranking/ranking_failure.h"
#include "corvel_engine/results/financial_metric_result.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The name key that listings and groups are ordered by: trimmed, lower case,
// every run of white space (Unicode spaces included) one blank.
QString normalizeSortName(const QString& text);

// One listing or group to rank, with its own result of the ranked metric.
class RankingEntityInput {
public:
    // `invalidRequest` under "ranking_entity_input_create" (safe ids: the entity
    // id when it is stable) unless the entity id is stable, the trimmed name
    // has 1 to 120 UTF-16 code units and no control character, and the member
    // ids are stable (they are made distinct and sorted).
    static RankingOutcome<RankingEntityInput> create(
        bool archived, const QString& displayName, const QString& entityId,
        const QList<QString>& memberPropertyIds,
        const std::optional<FinancialMetricResult>& metricResult);

    const QString& entityId() const { return entityId_; }
    const QString& displayName() const { return displayName_; }
    const QString& normalizedSortName() const { return normalizedSortName_; }
    bool archived() const { return archived_; }
    // A group's member listings; empty for a listing.
    const QList<QString>& memberPropertyIds() const { return memberPropertyIds_; }
    const std::optional<FinancialMetricResult>& metricResult() const { return metricResult_; }

    // {"entity_id", "display_name", "normalized_sort_name", "archived",
    //  "member_property_ids", "metric_result"}
    base::JsonObject toJson() const;

    friend bool operator==(const RankingEntityInput&, const RankingEntityInput&) = default;

private:
    RankingEntityInput(QString entityId, QString displayName, QString normalizedSortName,
                       bool archived, QList<QString> memberPropertyIds,
                       std::optional<FinancialMetricResult> metricResult)
        : entityId_(std::move(entityId)),
          displayName_(std::move(displayName)),
          normalizedSortName_(std::move(normalizedSortName)),
          archived_(archived),
          memberPropertyIds_(std::move(memberPropertyIds)),
          metricResult_(std::move(metricResult)) {}

    QString entityId_;
    QString displayName_;
    QString normalizedSortName_;
    bool archived_;
    QList<QString> memberPropertyIds_;
    std::optional<FinancialMetricResult> metricResult_;
};

}  // namespace corvel::engine
