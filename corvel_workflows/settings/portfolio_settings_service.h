#pragma once

#include "corvel_domain/contracts/persistence/family_result.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/workspace/portfolio_settings.h"

#include <QString>

#include <functional>
#include <utility>

namespace corvel::data {
class SqlPortfolioRepository;
}

namespace corvel::workflows {

enum class SettingsFailureKind { invalidInput, conflict, persistence };

class SettingsFailure {
public:
    SettingsFailure(SettingsFailureKind kind, QString code, bool retryable)
        : kind_(kind), code_(std::move(code)), retryable_(retryable) {}

    SettingsFailureKind kind() const { return kind_; }
    const QString& code() const { return code_; }
    bool retryable() const { return retryable_; }

private:
    SettingsFailureKind kind_;
    QString code_;
    bool retryable_;
};

template <typename T>
using SettingsSuccess = domain::FamilySuccess<T, SettingsFailure>;
template <typename T>
using SettingsRejected = domain::FamilyRejected<T, SettingsFailure>;
template <typename T>
using SettingsResult = domain::FamilyResult<T, SettingsFailure>;

// What the owner edits on the general settings page.
struct GeneralSettingsDraft {
    QString regionCode;
    QString localeTag;
    QString defaultTimeZoneId;
    int firstDayOfWeek = 7;
    domain::PortfolioDefaultDateRange defaultDateRange =
        domain::PortfolioDefaultDateRange::yearToDate;
    bool backupReminderEnabled = true;
};

// Loads and saves the settings row of the active portfolio. Every save names the revision
// (update time) it started from, so two editors cannot overwrite each other unnoticed, and
// each new revision is strictly later than the one it replaces even when the clock stands
// still or goes back. Runs inside the caller's transaction; never throws.
class PortfolioSettingsService {
public:
    using Clock = std::function<domain::Instant()>;

    PortfolioSettingsService(const data::SqlPortfolioRepository& portfolios, Clock clock);

    SettingsResult<domain::PortfolioSettings> load() const;
    // Saves the draft over the settings the caller loaded. Only the choices that differ from
    // the loaded ones are held to the desktop's lists of regions, locales and zones: a row
    // written by another device with a value outside them must not block unrelated saves.
    SettingsResult<domain::PortfolioSettings> saveGeneral(const domain::PortfolioSettings& loaded,
                                                          const GeneralSettingsDraft& draft) const;
    SettingsResult<domain::PortfolioSettings> saveTheme(
        domain::PortfolioThemePreference theme) const;

    // The first revision after `previous`: now when it is later, else previous plus 1 µs.
    domain::Instant nextRevision(const domain::Instant& previous) const;

private:
    SettingsResult<domain::PortfolioSettings> save(const domain::PortfolioSettings& settings,
                                                   const domain::Instant& expected) const;

    const data::SqlPortfolioRepository* portfolios_;
    Clock clock_;
};

}  // namespace corvel::workflows
