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
inline constexpr char configurationMappingId[] = "01890a5d-ac96-774b-9cce-b302099a8706";
inline constexpr char configurationTargetId[] = "01890a5d-ac96-774b-9cce-b302099a8707";
inline constexpr char configurationMortgageRecord[] = "01890a5d-ac96-774b-9cce-b302099a8708";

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

// An active, confirmed mapping of the source listing "Lake house" to the listing.
inline sync::CanonicalMap importMappingRow(ConfigurationFields fields = {},
                                           const char* id = configurationMappingId) {
    sync::CanonicalMap content{{"codec_version", "1"},
                               {"id", id},
                               {"portfolio_id", configurationPortfolio},
                               {"source_profile_id", "airbnb_reservations_us_en"},
                               {"source_listing_key", "Lake house"},
                               {"property_id", configurationListing},
                               {"state", "confirmed"},
                               {"status", "active"},
                               {"user_confirmed", true},
                               {"version", "1"},
                               {"source_provenance", "user"},
                               {"created_at", "2024-01-02T03:04:05.000Z"},
                               {"updated_at", "2024-03-01T00:00:00.000Z"},
                               {"archived_at", sync::CanonicalValue()}};
    sync::CanonicalMap change = configurationChange(
        "import_listing_mappings", sync::CanonicalMap{{"id", id}},
        configurationWith(std::move(content), fields));
    change.insert(QStringLiteral("unit"), QStringLiteral("record"));
    return change;
}

// An open-ended monetary portfolio target from 2024-01-01, as content.
inline sync::CanonicalMap metricTargetContent(ConfigurationFields fields = {}) {
    sync::CanonicalMap content{{"version", "1"},
                               {"id", configurationTargetId},
                               {"portfolio_id", configurationPortfolio},
                               {"metric_id", "net_income"},
                               {"scope_kind", "portfolio"},
                               {"target_id", sync::CanonicalValue()},
                               {"value_numerator", "250000"},
                               {"value_scale", "100"},
                               {"value_kind", "monetary"},
                               {"currency_code", "USD"},
                               {"notes", sync::CanonicalValue()},
                               {"source_kind", "user"},
                               {"effective_from", "2024-01-01"},
                               {"effective_to", sync::CanonicalValue()},
                               {"created_at", "2024-05-01T10:00:00.123456Z"},
                               {"archived_at", sync::CanonicalValue()},
                               {"dimension_kind", "overall"},
                               {"dimension_key", sync::CanonicalValue()}};
    return configurationWith(std::move(content), fields);
}

// The same target as a change.
inline sync::CanonicalMap metricTargetRow(ConfigurationFields fields = {}) {
    sync::CanonicalMap content = metricTargetContent(fields);
    const sync::CanonicalMap key{{"id", content.value(QStringLiteral("id"))}};
    return configurationChange("local_metric_targets", key, std::move(content));
}

// The listing's principal preference, set by a monthly statement's first revision.
inline sync::CanonicalMap mortgagePreferenceRow(ConfigurationFields fields = {}) {
    sync::CanonicalMap content{{"codec_version", "1"},
                               {"property_id", configurationListing},
                               {"portfolio_id", configurationPortfolio},
                               {"include_principal_in_estimates", false},
                               {"source_record_id", configurationMortgageRecord},
                               {"source_revision", "1"},
                               {"updated_at", "2024-03-05T10:00:00.000Z"}};
    sync::CanonicalMap change = configurationChange(
        "mortgage_property_preferences", sync::CanonicalMap{{"property_id", configurationListing}},
        configurationWith(std::move(content), fields));
    change.insert(QStringLiteral("unit"), QStringLiteral("record"));
    return change;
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
