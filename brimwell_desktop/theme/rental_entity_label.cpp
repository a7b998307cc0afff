#include "brimwell_desktop/theme/rental_entity_label.h"

#include <array>
#include <utility>

namespace brimwell::desktop {

std::optional<QString> rentalEntityLabel(QStringView key) {
    static constexpr std::array<std::pair<QStringView, QStringView>, 14> labels{{
        {u"property", u"Rental listing"},
        {u"property_id", u"Rental listing"},
        {u"propertyId", u"Rental listing"},
        {u"properties", u"Rental listings"},
        {u"property_group", u"Rental group"},
        {u"propertyGroup", u"Rental group"},
        {u"property_group_id", u"Rental group"},
        {u"propertyGroupId", u"Rental group"},
        {u"property_groups", u"Rental groups"},
        {u"propertyGroups", u"Rental groups"},
        {u"selected_properties", u"Selected rental listings"},
        {u"selectedProperties", u"Selected rental listings"},
        {u"selected_groups", u"Selected rental groups"},
        {u"selectedGroups", u"Selected rental groups"},
    }};
    for (const auto& [k, label] : labels) {
        if (k == key) {
            return label.toString();
        }
    }
    return std::nullopt;
}

}  // namespace brimwell::desktop
