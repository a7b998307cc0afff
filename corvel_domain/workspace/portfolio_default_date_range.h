#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// The date range a portfolio's screens open with; stored by wire name.
enum class PortfolioDefaultDateRange { calendarYear, calendarMonth, yearToDate, monthToDate };

QString portfolioDefaultDateRangeWireName(PortfolioDefaultDateRange value);
// Exact wire name only, else nullopt.
std::optional<PortfolioDefaultDateRange> tryParsePortfolioDefaultDateRange(QStringView text);

}  // namespace corvel::domain
