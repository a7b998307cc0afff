#pragma once

#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_cost_category_override.h"
#include "corvel_domain/properties/property_cost_settings.h"

#include <QList>

#include <optional>

namespace corvel::domain {

// A stretch of days over which a listing's rental share stays the same.
struct PropertyCostPeriod {
    LocalDate start;
    LocalDate endInclusive;
    PropertyCostSettings settings;
};

// A listing's saved cost settings over one period: the settings in force for the whole period
// (none when there are none, when they change within it or when they are not valid), whether
// they change, the override of the asked cost category, and the dated periods.
struct PropertyCostDefaults {
    std::optional<PropertyCostSettings> settings;
    bool changesWithinPeriod = false;
    std::optional<PropertyCostCategoryOverride> categoryChoices;
    QList<PropertyCostPeriod> periods;
};

}  // namespace corvel::domain
