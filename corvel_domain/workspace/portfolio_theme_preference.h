#pragma once

#include "corvel_base/text/enum_text.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The theme choice kept in the portfolio settings.
enum class PortfolioThemePreference { system, light, dark };

QString portfolioThemePreferenceText(PortfolioThemePreference value);
// Exact stored text only, else nullopt.
std::optional<PortfolioThemePreference> tryParsePortfolioThemePreference(QStringView text);

base::EnumTextTable enumTextTable(PortfolioThemePreference);

}  // namespace corvel::domain
