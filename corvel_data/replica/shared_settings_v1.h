#pragma once

#include "corvel_domain/workspace/portfolio_settings.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <optional>

namespace corvel::data {

class PortfolioPersistenceGateway;
class SyncTransaction;

// The replica value of a portfolio's settings row: only the settings every device must agree on
// (region and currency, default time zone, first day of the week, default date range and saved
// comparison) with the row's created and updated instants. Locale, theme, backup reminder and
// workspace preferences stay on each device. It travels as six field units; region and currency
// form one. Immutable.
class SharedSettingsV1 {
public:
    // The content map of a settings record: "version" "1", "portfolio_id", "region_code",
    // "currency_code", "default_time_zone_id", "first_day_of_week" (decimal text),
    // "default_date_range_preset_id", "default_saved_comparison_id" (or null), "created_at" and
    // "updated_at" (canonical instant texts).
    static sync::CanonicalMap contentOf(const domain::PortfolioSettings& settings);
    // The value of a content map; any breach is "invalid_shared_settings". The record gets the
    // device-local fields' defaults: locale "en", theme system, backup reminder off.
    static std::expected<SharedSettingsV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);
    // decode(contentOf(settings)).
    static std::expected<SharedSettingsV1, sync::SyncFailure> capture(
        const domain::PortfolioSettings& settings);
    // "portfolio_settings:" + the portfolio a change names; failures as
    // SharedPortfolioV1::keyOf, another entity being "unsupported_settings_entity".
    static std::expected<QString, sync::SyncFailure> keyOf(const sync::CanonicalValue& change);
    // The value after applying unit changes over `previous` (or over nothing, when all six units
    // must come); every breach is "invalid_settings_revision".
    static std::expected<SharedSettingsV1, sync::SyncFailure> apply(
        const std::optional<SharedSettingsV1>& previous, const sync::CanonicalList& changes);

    sync::CanonicalMap content() const { return contentOf(settings_); }
    QString entityKey() const;
    const domain::PortfolioSettings& settings() const { return settings_; }
    // The unit map of a unit; "unsupported_settings_unit" for another name.
    std::expected<sync::CanonicalMap, sync::SyncFailure> fields(const QString& unit) const;
    // The changes of the units that differ from `previous` (all six without one), in unit order;
    // "settings_identity_changed" when `previous` has another portfolio or created instant.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const std::optional<SharedSettingsV1>& previous) const;

    // Writes the value into the portfolio's existing settings row inside the open transaction,
    // keeping the row's locale, theme, backup reminder and created instant. Writes nothing when
    // the row already holds the value. Throws sync::SyncFailure: "transaction_ended",
    // "wrong_projection_owner", "missing_settings_parent" (row unreadable),
    // "settings_identity_changed" (another created instant), "invalid_settings_comparison" (the
    // default comparison is missing or another portfolio's) or "settings_projection_rejected"
    // (the repository refused the save); nothing is written on any of them.
    void materialize(PortfolioPersistenceGateway& gateway, SyncTransaction& transaction) const;

    friend bool operator==(const SharedSettingsV1&, const SharedSettingsV1&) = default;

private:
    explicit SharedSettingsV1(domain::PortfolioSettings settings);

    domain::PortfolioSettings settings_;
};

}  // namespace corvel::data
