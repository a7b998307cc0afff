#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"

#include <QList>

#include <cstdint>

namespace corvel::domain {

// What a slice's bill covers: the whole building, or the listed spaces (and perhaps the
// unassigned area).
struct BuildingCostSliceOptions {
    bool wholeBuilding = true;
    QList<DomainId> coveredSpaceIds = {};
    bool includeUnassignedArea = false;
};

// The part of a building cost that falls in one building period, and what it covers.
class BuildingCostSlice {
public:
    using Options = BuildingCostSliceOptions;

    // Fails with the format error "building_cost_slice_invalid".
    static record_json::Read<BuildingCostSlice> create(LocalDate start, LocalDate end,
                                                       std::int64_t amount,
                                                       QList<DomainId> properties,
                                                       bool documentedAmount, Options options = {});

    const LocalDate& start() const { return start_; }
    const LocalDate& end() const { return end_; }  // inclusive
    std::int64_t amount() const { return amount_; }
    const QList<DomainId>& properties() const { return properties_; }
    const QList<DomainId>& spaces() const { return spaces_; }
    bool wholeBuilding() const { return wholeBuilding_; }
    bool unassignedArea() const { return unassignedArea_; }
    bool documentedAmount() const { return documentedAmount_; }

    base::JsonObject toJson() const;
    static record_json::Read<BuildingCostSlice> fromJson(const base::JsonObject& json);

private:
    BuildingCostSlice(LocalDate start, LocalDate end, std::int64_t amount,
                      QList<DomainId> properties, QList<DomainId> spaces, bool wholeBuilding,
                      bool unassignedArea, bool documentedAmount);

    LocalDate start_;
    LocalDate end_;
    std::int64_t amount_;
    QList<DomainId> properties_ = {};
    QList<DomainId> spaces_ = {};
    bool wholeBuilding_;
    bool unassignedArea_;
    bool documentedAmount_;
};

}  // namespace corvel::domain
