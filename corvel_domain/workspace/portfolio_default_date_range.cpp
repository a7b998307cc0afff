#include "corvel_domain/workspace/portfolio_default_date_range.h"

#include <array>
#include <utility>

namespace corvel::domain {

namespace {

constexpr std::array<std::pair<PortfolioDefaultDateRange, const char16_t*>, 4> wireNames{{
    {PortfolioDefaultDateRange::calendarYear, u"calendar_year"},
    {PortfolioDefaultDateRange::calendarMonth, u"calendar_month"},
    {PortfolioDefaultDateRange::yearToDate, u"year_to_date"},
    {PortfolioDefaultDateRange::monthToDate, u"month_to_date"},
}};

}  // namespace

QString portfolioDefaultDateRangeWireName(PortfolioDefaultDateRange value) {
    for (const auto& [range, name] : wireNames) {
        if (range == value) {
            return QString::fromUtf16(name);
        }
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<PortfolioDefaultDateRange> tryParsePortfolioDefaultDateRange(QStringView text) {
    for (const auto& [range, name] : wireNames) {
        if (text == QStringView(name)) {
            return range;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::domain
