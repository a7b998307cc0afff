#pragma once

#include "corvel_domain/workspace/portfolio_default_date_range.h"

namespace corvel::data {

using domain::PortfolioDefaultDateRange;
using domain::portfolioDefaultDateRangeWireName;
using domain::tryParsePortfolioDefaultDateRange;

}  // namespace corvel::data
