#include "corvel_domain/core/types/workspace/portfolio_theme_preference.h"

#include "corvel_domain/core/types/enum_names.h"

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
