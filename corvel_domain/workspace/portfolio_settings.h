#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/workspace/portfolio_default_date_range.h"
#include "corvel_domain/workspace/portfolio_theme_preference.h"

#include <QString>

#include <optional>

namespace corvel::domain {

// The settings of one portfolio, one per portfolio_settings row. updatedAt is the row's
// version for optimistic saves. The field rules are checked when the record is saved.
struct PortfolioSettings {
    DomainId portfolioId;
    QString regionCode;
    QString currencyCode;
    QString localeTag;
    QString defaultTimeZoneId;
    int firstDayOfWeek = 7;
    PortfolioDefaultDateRange defaultDateRange = PortfolioDefaultDateRange::yearToDate;
    PortfolioThemePreference themePreference = PortfolioThemePreference::system;
    bool backupReminderEnabled = true;
    std::optional<DomainId> defaultSavedComparisonId;
    Instant createdAt;
    Instant updatedAt;

    friend bool operator==(const PortfolioSettings&, const PortfolioSettings&) = default;
};

}  // namespace corvel::domain
