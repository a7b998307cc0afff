#pragma once

#include "corvel_data/repositories/portfolio_default_date_range.h"
#include "corvel_domain/workspace/portfolio_settings.h"

namespace corvel::data {

using domain::PortfolioSettings;

}  // namespace corvel::data
