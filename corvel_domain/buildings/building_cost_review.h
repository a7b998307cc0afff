#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/building_cost_slice.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace corvel::domain {

// How one expense falls on a shared building, one slice per building period.
class BuildingCostReview {
public:
    static constexpr int schemaVersion = 1;
    static constexpr qsizetype maximumSlices = 2400;

    // Sorts the slices by start; fails with the format error "building_cost_review_invalid".
    static record_json::Read<BuildingCostReview> create(DomainId requestId, DomainId sourceId,
                                                        DomainId groupId, int sourceRevision,
                                                        int configurationVersion, int groupVersion,
                                                        std::int64_t amount, QString currency,
                                                        LocalDate start, LocalDate end,
                                                        QList<BuildingCostSlice> slices);

    const DomainId& requestId() const { return requestId_; }
    const DomainId& sourceId() const { return sourceId_; }
    const DomainId& groupId() const { return groupId_; }
    int sourceRevision() const { return sourceRevision_; }
    int configurationVersion() const { return configurationVersion_; }
    int groupVersion() const { return groupVersion_; }
    std::int64_t amount() const { return amount_; }
    const QString& currency() const { return currency_; }
    const LocalDate& start() const { return start_; }
    const LocalDate& end() const { return end_; }
    const QList<BuildingCostSlice>& slices() const { return slices_; }

    base::JsonObject toJson() const;
    QByteArray toJsonText() const;
    // Fails with "building_cost_version_invalid" unless "schema_version" is the number 1.
    static record_json::Read<BuildingCostReview> fromJson(const base::JsonObject& json);

private:
    BuildingCostReview(DomainId requestId, DomainId sourceId, DomainId groupId, int sourceRevision,
                       int configurationVersion, int groupVersion, std::int64_t amount,
                       QString currency, LocalDate start, LocalDate end,
                       QList<BuildingCostSlice> slices);

    DomainId requestId_;
    DomainId sourceId_;
    DomainId groupId_;
    int sourceRevision_;
    int configurationVersion_;
    int groupVersion_;
    std::int64_t amount_;
    QString currency_;
    LocalDate start_;
    LocalDate end_;
    QList<BuildingCostSlice> slices_;
};

}  // namespace corvel::domain
