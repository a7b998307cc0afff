#include "corvel_domain/workspace/portfolio_theme_preference.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kThemeTexts[]{
    {PortfolioThemePreference::system, "system"},
    {PortfolioThemePreference::light, "light"},
    {PortfolioThemePreference::dark, "dark"},
};

}  // namespace

base::EnumTextTable enumTextTable(PortfolioThemePreference) {
    return {"PortfolioThemePreference", kThemeTexts};
}

QString portfolioThemePreferenceText(PortfolioThemePreference value) {
    return base::enumText(value);
}

std::optional<PortfolioThemePreference> tryParsePortfolioThemePreference(QStringView text) {
    return base::parseEnumText<PortfolioThemePreference>(text);
}

}  // namespace corvel::domain
