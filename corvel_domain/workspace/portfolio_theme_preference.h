#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The theme choice kept in the portfolio settings.
enum class PortfolioThemePreference { system, light, dark };

QString portfolioThemePreferenceText(PortfolioThemePreference value);
// Exact stored text only, else nullopt.
std::optional<PortfolioThemePreference> tryParsePortfolioThemePreference(QStringView text);

}  // namespace corvel::domain
