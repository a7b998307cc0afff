#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_workflows/conflicts/conflict_failure.h"

#include <QString>

#include <initializer_list>
#include <utility>

// Rows of the configuration tables whose families this build carries, as the changes their
// families build, for the configuration value and counter tests.
namespace corvel::workflows::testing {

inline constexpr char configurationPortfolio[] = "01890a5d-ac96-774b-9cce-b302099a8701";
inline constexpr char configurationListing[] = "01890a5d-ac96-774b-9cce-b302099a8702";
inline constexpr char configurationPlatformId[] = "01890a5d-ac96-774b-9cce-b302099a8703";
inline constexpr char configurationProfileId[] = "01890a5d-ac96-774b-9cce-b302099a8704";
inline constexpr char configurationFeePlatform[] = "01890a5d-ac96-774b-9cce-b302099a8705";

using ConfigurationFields = std::initializer_list<std::pair<const char*, sync::CanonicalValue>>;

inline sync::CanonicalMap configurationWith(sync::CanonicalMap content,
                                            ConfigurationFields fields) {
    for (const auto& [key, value] : fields) {
        content.insert(QString::fromLatin1(key), value);
    }
    return content;
}

inline sync::CanonicalMap configurationChange(const char* entity, sync::CanonicalMap key,
                                              sync::CanonicalMap value) {
    return sync::CanonicalMap{{"entity", entity},          {"key", std::move(key)},
                              {"unit", "configuration"},   {"action", "set"},
                              {"value", std::move(value)}, {"blobs", sync::CanonicalList{}}};
}

// A custom listing platform at the given row counter.
inline sync::CanonicalMap platformRow(ConfigurationFields fields = {},
                                      const char* id = configurationPlatformId) {
    sync::CanonicalMap content{
        {"codec_version", "1"},
        {"id", id},
        {"portfolio_id", configurationPortfolio},
        {"property_id", configurationListing},
        {"platform_key", QStringLiteral("custom:") + QString::fromLatin1(id)},
        {"display_label", "Lake Stays"},
        {"is_custom", true},
        {"version", "3"},
        {"created_at", "2024-01-02T03:04:05.000Z"},
        {"updated_at", "2024-02-02T03:04:05.000Z"},
        {"archived_at", sync::CanonicalValue()}};
    return configurationChange("property_listing_platforms", sync::CanonicalMap{{"id", id}},
                               configurationWith(std::move(content), fields));
}

inline sync::CanonicalMap useProfileRow(ConfigurationFields fields = {}) {
    sync::CanonicalMap content{{"version", "1"},
                               {"id", configurationProfileId},
                               {"portfolio_id", configurationPortfolio},
                               {"property_id", configurationListing},
                               {"total_area_milliunits", "120000"},
                               {"rental_area_milliunits", "30000"},
                               {"area_unit", "squareMeters"},
                               {"dedicated_rental", false},
                               {"optional_percentage_basis_points", "2500"},
                               {"percentage_provenance", "userCustom"},
                               {"notes", "Upstairs flat"},
                               {"source_kind", "user"},
                               {"effective_from", "2024-01-01"},
                               {"effective_to", sync::CanonicalValue()},
                               {"created_at", "2024-01-02T03:04:05.000Z"},
                               {"archived_at", sync::CanonicalValue()}};
    return configurationChange("property_use_profiles",
                               sync::CanonicalMap{{"id", configurationProfileId}},
                               configurationWith(std::move(content), fields));
}

inline sync::CanonicalMap feePreferenceRow(ConfigurationFields fields = {}) {
    sync::CanonicalMap content{{"version", "1"},
                               {"portfolio_id", configurationPortfolio},
                               {"property_id", configurationListing},
                               {"platform_id", configurationFeePlatform},
                               {"booked_from", "2025-03-01"},
                               {"rate_percent", "15.5"},
                               {"updated_at", "2025-03-01T10:00:00.000Z"}};
    return configurationChange("income_fee_preferences",
                               sync::CanonicalMap{{"portfolio_id", configurationPortfolio},
                                                  {"property_id", configurationListing},
                                                  {"platform_id", configurationFeePlatform},
                                                  {"booked_from", "2025-03-01"}},
                               configurationWith(std::move(content), fields));
}

// A change whose fields are replaced.
inline sync::CanonicalMap configurationChangeWith(sync::CanonicalMap change,
                                                  ConfigurationFields fields) {
    return configurationWith(std::move(change), fields);
}

// "" for success, "InvalidAggregate" for that refusal, else the failure's code.
template <typename T>
QString configurationOutcome(const DomainResult<T>& result) {
    if (result) {
        return {};
    }
    return isInvalidAggregate(result.error()) ? QStringLiteral("InvalidAggregate")
                                              : conflictFailureCode(result.error());
}

}  // namespace corvel::workflows::testing
