#include "corvel_workflows/settings/portfolio_settings_service.h"

#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_domain/contracts/persistence/persistence_failure.h"

#include <array>

namespace corvel::workflows {

namespace {

using domain::Instant;
using domain::PortfolioSettings;

template <typename T>
SettingsResult<T> settingsRejectedFrom(const domain::PersistenceFailure& failure) {
    const bool stale = failure.code() == QStringLiteral("portfolio_settings_stale");
    return SettingsRejected<T>(
        SettingsFailure(stale ? SettingsFailureKind::conflict : SettingsFailureKind::persistence,
                        failure.code(), failure.retryable()));
}

template <std::size_t N>
bool settingsListed(const std::array<const char16_t*, N>& values, const QString& value) {
    for (const char16_t* listed : values) {
        if (value == QStringView(listed)) {
            return true;
        }
    }
    return false;
}

constexpr std::array<const char16_t*, 4> settingsRegions{u"US", u"CA", u"GB", u"AU"};
constexpr std::array<const char16_t*, 4> settingsLocales{u"en-US", u"en-CA", u"en-GB", u"en-AU"};
constexpr std::array<const char16_t*, 7> settingsTimeZones{
    u"America/Chicago", u"America/New_York", u"America/Denver",  u"America/Los_Angeles",
    u"America/Toronto", u"Europe/London",    u"Australia/Sydney"};

// A choice kept as loaded passes whatever it holds; a changed one must be on the list.
template <std::size_t N>
bool settingsChoiceAllowed(const std::array<const char16_t*, N>& values, const QString& loaded,
                           const QString& chosen) {
    return chosen == loaded || settingsListed(values, chosen);
}

bool draftValid(const PortfolioSettings& loaded, const GeneralSettingsDraft& draft) {
    return settingsChoiceAllowed(settingsRegions, loaded.regionCode, draft.regionCode) &&
           settingsChoiceAllowed(settingsLocales, loaded.localeTag, draft.localeTag) &&
           settingsChoiceAllowed(settingsTimeZones, loaded.defaultTimeZoneId,
                                 draft.defaultTimeZoneId) &&
           (draft.firstDayOfWeek == loaded.firstDayOfWeek ||
            (draft.firstDayOfWeek >= 1 && draft.firstDayOfWeek <= 7));
}

SettingsFailure revisionExhausted() {
    return SettingsFailure(SettingsFailureKind::persistence,
                           QStringLiteral("portfolio_settings_invalid"), false);
}

}  // namespace

PortfolioSettingsService::PortfolioSettingsService(const data::SqlPortfolioRepository& portfolios,
                                                   Clock clock)
    : portfolios_(&portfolios), clock_(std::move(clock)) {}

SettingsResult<PortfolioSettings> PortfolioSettingsService::load() const {
    const auto portfolio = portfolios_->activePortfolio();
    if (portfolio.isRejected()) {
        return settingsRejectedFrom<PortfolioSettings>(portfolio.failure());
    }
    const auto settings = portfolios_->settings(portfolio.value().portfolioId());
    if (settings.isRejected()) {
        return settingsRejectedFrom<PortfolioSettings>(settings.failure());
    }
    return SettingsSuccess<PortfolioSettings>(settings.value());
}

Instant PortfolioSettingsService::nextRevision(const Instant& previous) const {
    const Instant now = clock_();
    if (now > previous) {
        return now;
    }
    return Instant::fromMicrosecondsSinceEpoch(previous.microsecondsSinceEpoch() + 1);
}

SettingsResult<PortfolioSettings> PortfolioSettingsService::saveGeneral(
    const PortfolioSettings& loaded, const GeneralSettingsDraft& draft) const {
    if (!draftValid(loaded, draft)) {
        return SettingsRejected<PortfolioSettings>(SettingsFailure(
            SettingsFailureKind::invalidInput, QStringLiteral("settings_general_invalid"), false));
    }
    if (loaded.updatedAt.microsecondsSinceEpoch() >= Instant::maximumMicroseconds) {
        return SettingsRejected<PortfolioSettings>(revisionExhausted());
    }
    PortfolioSettings next = loaded;
    next.regionCode = draft.regionCode;
    next.localeTag = draft.localeTag;
    next.defaultTimeZoneId = draft.defaultTimeZoneId;
    next.firstDayOfWeek = draft.firstDayOfWeek;
    next.defaultDateRange = draft.defaultDateRange;
    next.backupReminderEnabled = draft.backupReminderEnabled;
    next.updatedAt = nextRevision(loaded.updatedAt);
    return save(next, loaded.updatedAt);
}

SettingsResult<PortfolioSettings> PortfolioSettingsService::saveTheme(
    domain::PortfolioThemePreference theme) const {
    const auto loaded = load();
    if (loaded.isRejected()) {
        return loaded;
    }
    const PortfolioSettings& current = loaded.value();
    if (current.themePreference == theme) {
        return loaded;
    }
    if (current.updatedAt.microsecondsSinceEpoch() >= Instant::maximumMicroseconds) {
        return SettingsRejected<PortfolioSettings>(revisionExhausted());
    }
    PortfolioSettings next = current;
    next.themePreference = theme;
    next.updatedAt = nextRevision(current.updatedAt);
    return save(next, current.updatedAt);
}

SettingsResult<PortfolioSettings> PortfolioSettingsService::save(const PortfolioSettings& settings,
                                                                 const Instant& expected) const {
    const auto saved = portfolios_->saveSettings(settings, expected);
    if (saved.isRejected()) {
        return settingsRejectedFrom<PortfolioSettings>(saved.failure());
    }
    return SettingsSuccess<PortfolioSettings>(settings);
}

}  // namespace corvel::workflows
