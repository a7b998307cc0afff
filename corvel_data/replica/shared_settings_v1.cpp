#include "corvel_data/replica/shared_settings_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/field_unit_form.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QRegularExpression>

namespace corvel::data {

namespace {

using domain::PortfolioSettings;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const FieldUnitForm& settingsForm() {
    static const FieldUnitForm form{
        .entity = QStringLiteral("portfolio_settings"),
        .keyField = QStringLiteral("portfolio_id"),
        .units =
            {
                {QStringLiteral("regional_defaults"),
                 {QStringLiteral("region_code"), QStringLiteral("currency_code")}},
                {QStringLiteral("time_zone"), {QStringLiteral("default_time_zone_id")}},
                {QStringLiteral("week_start"), {QStringLiteral("first_day_of_week")}},
                {QStringLiteral("date_range"), {QStringLiteral("default_date_range_preset_id")}},
                {QStringLiteral("saved_comparison"),
                 {QStringLiteral("default_saved_comparison_id")}},
                {QStringLiteral("modified_at"), {QStringLiteral("updated_at")}},
            },
        .unitPurpose = QStringLiteral("settings_unit"),
        .unsupportedEntity = QStringLiteral("unsupported_settings_entity"),
    };
    return form;
}

std::unexpected<SyncFailure> settingsFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

const QString* settingsText(const CanonicalMap& map, const char* key) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    return value != nullptr ? value->toString() : nullptr;
}

bool settingsMatches(const QString* text, const QRegularExpression& expression) {
    return text != nullptr && expression.match(*text).hasMatch();
}

QRegularExpression settingsPattern(const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
}

}  // namespace

SharedSettingsV1::SharedSettingsV1(PortfolioSettings settings) : settings_(std::move(settings)) {}

CanonicalMap SharedSettingsV1::contentOf(const PortfolioSettings& settings) {
    return CanonicalMap{
        {"version", "1"},
        {"portfolio_id", settings.portfolioId.text()},
        {"region_code", settings.regionCode},
        {"currency_code", settings.currencyCode},
        {"default_time_zone_id", settings.defaultTimeZoneId},
        {"first_day_of_week", QString::number(settings.firstDayOfWeek)},
        {"default_date_range_preset_id",
         domain::portfolioDefaultDateRangeWireName(settings.defaultDateRange)},
        {"default_saved_comparison_id",
         settings.defaultSavedComparisonId
             ? CanonicalValue(settings.defaultSavedComparisonId->text())
             : CanonicalValue()},
        {"created_at", settings.createdAt.toCanonicalText()},
        {"updated_at", settings.updatedAt.toCanonicalText()},
    };
}

std::expected<SharedSettingsV1, SyncFailure> SharedSettingsV1::decode(const CanonicalMap& content) {
    const auto refused = settingsFailure("invalid_shared_settings");
    if (!sync::exactKeys(content,
                         u"version portfolio_id region_code currency_code "
                         u"default_time_zone_id first_day_of_week "
                         u"default_date_range_preset_id default_saved_comparison_id "
                         u"created_at updated_at")) {
        return refused;
    }
    const QString* version = settingsText(content, "version");
    const QString* region = settingsText(content, "region_code");
    const QString* currency = settingsText(content, "currency_code");
    const QString* zone = settingsText(content, "default_time_zone_id");
    const QString* day = settingsText(content, "first_day_of_week");
    const QString* preset = settingsText(content, "default_date_range_preset_id");
    static const QRegularExpression regionPattern = settingsPattern("[A-Z]{2}");
    static const QRegularExpression currencyPattern = settingsPattern("[A-Z]{3}");
    static const QRegularExpression zonePattern =
        settingsPattern("[A-Za-z_+-]+(?:/[A-Za-z0-9_+.-]+)+");
    static const QRegularExpression dayPattern = settingsPattern("[1-7]");
    if (version == nullptr || *version != u"1" || !settingsMatches(region, regionPattern) ||
        !settingsMatches(currency, currencyPattern) || !settingsMatches(zone, zonePattern) ||
        zone->size() > 64 || !settingsMatches(day, dayPattern) || preset == nullptr) {
        return refused;
    }
    const auto dateRange = domain::tryParsePortfolioDefaultDateRange(*preset);
    const QString* portfolioText = settingsText(content, "portfolio_id");
    const auto portfolioId =
        portfolioText != nullptr ? domain::DomainId::tryParse(*portfolioText) : std::nullopt;
    const CanonicalValue comparisonText =
        content.value(QStringLiteral("default_saved_comparison_id"));
    std::optional<domain::DomainId> comparisonId;
    if (!comparisonText.isNull()) {
        comparisonId = comparisonText.toString() != nullptr
                           ? domain::DomainId::tryParse(*comparisonText.toString())
                           : std::nullopt;
        if (!comparisonId) {
            return refused;
        }
    }
    const auto createdAt = scopeInstant(content.value(QStringLiteral("created_at")));
    const auto updatedAt = scopeInstant(content.value(QStringLiteral("updated_at")));
    if (!dateRange || !portfolioId || !createdAt || !updatedAt) {
        return refused;
    }
    return SharedSettingsV1(PortfolioSettings{
        .portfolioId = *portfolioId,
        .regionCode = *region,
        .currencyCode = *currency,
        .localeTag = QStringLiteral("en"),
        .defaultTimeZoneId = *zone,
        .firstDayOfWeek = day->toInt(),
        .defaultDateRange = *dateRange,
        .themePreference = domain::PortfolioThemePreference::system,
        .backupReminderEnabled = false,
        .defaultSavedComparisonId = comparisonId,
        .createdAt = *createdAt,
        .updatedAt = *updatedAt,
    });
}

std::expected<SharedSettingsV1, SyncFailure> SharedSettingsV1::capture(
    const PortfolioSettings& settings) {
    return decode(contentOf(settings));
}

std::expected<QString, SyncFailure> SharedSettingsV1::keyOf(const CanonicalValue& change) {
    return fieldUnitKeyOf(settingsForm(), change);
}

std::expected<SharedSettingsV1, SyncFailure> SharedSettingsV1::apply(
    const std::optional<SharedSettingsV1>& previous, const CanonicalList& changes) {
    const std::optional<CanonicalMap> previousContent =
        previous ? std::optional(previous->content()) : std::nullopt;
    const auto working =
        applyFieldUnits(settingsForm(), previousContent ? &*previousContent : nullptr, changes);
    auto value = working ? decode(*working) : settingsFailure("invalid_shared_settings");
    if (!value) {
        return settingsFailure("invalid_settings_revision");
    }
    return value;
}

QString SharedSettingsV1::entityKey() const {
    return QStringLiteral("portfolio_settings:") + settings_.portfolioId.text();
}

std::expected<CanonicalMap, SyncFailure> SharedSettingsV1::fields(const QString& unit) const {
    auto map = fieldUnitMap(settingsForm(), content(), unit);
    if (!map) {
        return settingsFailure("unsupported_settings_unit");
    }
    return std::move(*map);
}

std::expected<CanonicalList, SyncFailure> SharedSettingsV1::changesSince(
    const std::optional<SharedSettingsV1>& previous) const {
    if (previous && (previous->settings_.portfolioId != settings_.portfolioId ||
                     previous->settings_.createdAt != settings_.createdAt)) {
        return settingsFailure("settings_identity_changed");
    }
    const std::optional<CanonicalMap> previousContent =
        previous ? std::optional(previous->content()) : std::nullopt;
    return fieldUnitChanges(settingsForm(), content(),
                            previousContent ? &*previousContent : nullptr);
}

void SharedSettingsV1::materialize(PortfolioPersistenceGateway& gateway,
                                   SyncTransaction& transaction) const {
    transaction.requireDatabase(gateway.database());
    const SqlPortfolioRepository& repository = gateway.portfolios();
    const auto stored = repository.settings(settings_.portfolioId);
    requireSync(stored.isSuccess(), "missing_settings_parent");
    const PortfolioSettings& current = stored.value();
    requireSync(current.createdAt == settings_.createdAt, "settings_identity_changed");
    if (settings_.defaultSavedComparisonId) {
        const QList<SqlRow> owners = transaction.select(
            QStringLiteral("SELECT portfolio_id FROM saved_comparisons WHERE id=?"),
            {settings_.defaultSavedComparisonId->text()});
        requireSync(owners.size() == 1 && owners.front().value(u"portfolio_id").toString() ==
                                              settings_.portfolioId.text(),
                    "invalid_settings_comparison");
    }
    PortfolioSettings record = settings_;
    record.localeTag = current.localeTag;
    record.themePreference = current.themePreference;
    record.backupReminderEnabled = current.backupReminderEnabled;
    record.createdAt = current.createdAt;
    // A row that already holds the value stays untouched, byte for byte.
    if (record == current) {
        return;
    }
    // The resolved state may carry an older version than this device's row: the projection save
    // keeps the field rules and the expected-version check without asking for a later version.
    const auto saved = repository.projectSettings(record, current.updatedAt);
    requireSync(saved.isSuccess(), "settings_projection_rejected");
}

}  // namespace corvel::data
