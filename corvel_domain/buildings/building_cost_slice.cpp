#include "corvel_domain/buildings/building_cost_slice.h"

#include "corvel_domain/buildings/building_property_mapping.h"

#include <algorithm>

namespace corvel::domain {

using namespace record_json;

namespace {

bool hasRepeats(const QList<DomainId>& sorted) {
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

}  // namespace

BuildingCostSlice::BuildingCostSlice(LocalDate start, LocalDate end, std::int64_t amount,
                                     QList<DomainId> properties, QList<DomainId> spaces,
                                     bool wholeBuilding, bool unassignedArea, bool documentedAmount)
    : start_(std::move(start)),
      end_(std::move(end)),
      amount_(amount),
      properties_(std::move(properties)),
      spaces_(std::move(spaces)),
      wholeBuilding_(wholeBuilding),
      unassignedArea_(unassignedArea),
      documentedAmount_(documentedAmount) {}

Read<BuildingCostSlice> BuildingCostSlice::create(LocalDate start, LocalDate end,
                                                  std::int64_t amount, QList<DomainId> properties,
                                                  bool documentedAmount, Options options) {
    std::sort(properties.begin(), properties.end());
    std::sort(options.coveredSpaceIds.begin(), options.coveredSpaceIds.end());
    const bool valid = !end.isBefore(start) && !properties.isEmpty() && !hasRepeats(properties) &&
                       !hasRepeats(options.coveredSpaceIds) &&
                       (!options.wholeBuilding ||
                        (options.coveredSpaceIds.isEmpty() && !options.includeUnassignedArea));
    if (!valid) {
        return std::unexpected(DomainError::format(QStringLiteral("building_cost_slice_invalid")));
    }
    return BuildingCostSlice(std::move(start), std::move(end), amount, std::move(properties),
                             std::move(options.coveredSpaceIds), options.wholeBuilding,
                             options.includeUnassignedArea, documentedAmount);
}

base::JsonObject BuildingCostSlice::toJson() const {
    return base::JsonObject{
        {QStringLiteral("start"), start_.text()},
        {QStringLiteral("end"), end_.text()},
        {QStringLiteral("amount"), decimalText(amount_)},
        {QStringLiteral("properties"), idListJson(properties_)},
        {QStringLiteral("whole_building"), wholeBuilding_},
        {QStringLiteral("spaces"), idListJson(spaces_)},
        {QStringLiteral("unassigned_area"), unassignedArea_},
        {QStringLiteral("documented_amount"), documentedAmount_},
    };
}

Read<BuildingCostSlice> BuildingCostSlice::fromJson(const base::JsonObject& json) {
    CORVEL_READ(start, requireDate(json, QStringLiteral("start")));
    CORVEL_READ(end, requireDate(json, QStringLiteral("end")));
    CORVEL_READ(amount, requireDecimalText(json, QStringLiteral("amount")));
    CORVEL_READ(properties, readIdList(json, QStringLiteral("properties")));
    CORVEL_READ(wholeBuilding, requireBool(json, QStringLiteral("whole_building")));
    CORVEL_READ(spaces, readIdList(json, QStringLiteral("spaces")));
    CORVEL_READ(unassignedArea, requireBool(json, QStringLiteral("unassigned_area")));
    CORVEL_READ(documentedAmount, requireBool(json, QStringLiteral("documented_amount")));
    return create(std::move(start), std::move(end), amount, std::move(properties), documentedAmount,
                  Options{.wholeBuilding = wholeBuilding,
                          .coveredSpaceIds = std::move(spaces),
                          .includeUnassignedArea = unassignedArea});
}

}  // namespace corvel::domain
