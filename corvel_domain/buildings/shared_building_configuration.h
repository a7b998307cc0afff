#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/building_layout.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

// 0001-01-01: the start of every building's first layout and a listing's first area profile.
LocalDate initialPropertyAreaDate();

// The versioned, append-only record of a shared building: every save adds one dated layout, so
// the layout in force on any past date stays readable.
class SharedBuildingConfiguration {
public:
    static constexpr int schemaVersion = 1;

    // Fails with the format error "building_history_invalid" when any history rule fails.
    static record_json::Read<SharedBuildingConfiguration> create(
        DomainId buildingId, DomainId groupId, DomainId portfolioId, QString currency, int version,
        DomainId operationId, Instant recordedAt, QList<BuildingLayout> layouts);

    const DomainId& buildingId() const { return buildingId_; }
    const DomainId& groupId() const { return groupId_; }
    const DomainId& portfolioId() const { return portfolioId_; }
    const QString& currency() const { return currency_; }
    int version() const { return version_; }
    const DomainId& operationId() const { return operationId_; }
    const Instant& recordedAt() const { return recordedAt_; }
    // Oldest first.
    const QList<BuildingLayout>& layouts() const { return layouts_; }

    // The layout in force on the date; nullopt before the first layout.
    std::optional<BuildingLayout> at(const LocalDate& date) const;
    // The exclusive end of the layout's period (nullopt: open-ended), the layout found by id
    // and revision; "building_layout_not_in_history" when it is not part of this history.
    record_json::Read<std::optional<LocalDate>> endExclusiveFor(const BuildingLayout& layout) const;

    base::JsonObject toJson() const;
    QByteArray toJsonText() const;
    // Fails with "building_version_unsupported" unless "schema_version" is the number 1.
    static record_json::Read<SharedBuildingConfiguration> fromJson(const base::JsonObject& json);

private:
    SharedBuildingConfiguration(DomainId buildingId, DomainId groupId, DomainId portfolioId,
                                QString currency, int version, DomainId operationId,
                                Instant recordedAt, QList<BuildingLayout> layouts);
    bool isValid() const;

    DomainId buildingId_;
    DomainId groupId_;
    DomainId portfolioId_;
    QString currency_;
    int version_;
    DomainId operationId_;
    Instant recordedAt_;
    QList<BuildingLayout> layouts_;
};

// Asks the shared-building repository to store a new configuration version, provided the
// stored configuration and the group are still at the versions the editor started from.
struct SaveSharedBuildingCommand {
    SharedBuildingConfiguration configuration;
    int expectedConfigurationVersion;  // 0 when the building has no configuration yet
    int expectedGroupVersion;
};

}  // namespace corvel::domain
