#include "corvel_domain/workspace/portfolio_theme_preference.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<PortfolioThemePreference, 3> kTexts{{
    {PortfolioThemePreference::system, "system"},
    {PortfolioThemePreference::light, "light"},
    {PortfolioThemePreference::dark, "dark"},
}};

}  // namespace

QString portfolioThemePreferenceText(PortfolioThemePreference value) {
    return enumText(kTexts, value);
}

std::optional<PortfolioThemePreference> tryParsePortfolioThemePreference(QStringView text) {
    return enumFromText(kTexts, text);
}

}  // namespace corvel::domain
