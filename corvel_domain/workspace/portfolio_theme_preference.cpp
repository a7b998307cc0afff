#include "corvel_domain/workspace/portfolio_theme_preference.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<PortfolioThemePreference, 3> kThemeTexts{{
    {PortfolioThemePreference::system, "system"},
    {PortfolioThemePreference::light, "light"},
    {PortfolioThemePreference::dark, "dark"},
}};

}  // namespace

QString portfolioThemePreferenceText(PortfolioThemePreference value) {
    return enumText(kThemeTexts, value);
}

std::optional<PortfolioThemePreference> tryParsePortfolioThemePreference(QStringView text) {
    return enumFromText(kThemeTexts, text);
}

}  // namespace corvel::domain
