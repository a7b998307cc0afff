#pragma once

#include "corvel_data/income/income_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_fee_preference.h"
#include "corvel_domain/income/income_fee_schedule.h"

#include <QList>

#include <variant>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {

class PortfolioDatabase;

namespace income_codes {
// invalidInput: a rate that is not one or two digits with up to six decimals, or a change date
// that is no calendar date.
inline constexpr char incomeFeeScheduleInvalid[] = "income_fee_schedule_invalid";
// notFound: the schedule's platform is not an active Airbnb listing platform of the schedule's
// active property in the portfolio.
inline constexpr char incomeFeeScheduleScope[] = "income_fee_schedule_scope";
}  // namespace income_codes

// The platform fee settings of income entry: fee schedules per Airbnb listing platform and the
// fee rates remembered from saved incomes. Part of the income repository's operations; like
// them they answer results and never throw.
namespace income_fee_settings {

// The portfolio's remembered fee rates by booked-from date (rows of one date in the database's
// order). A stored identifier that does not parse fails the read.
IncomeResult<QList<domain::IncomeFeePreference>> feePreferences(
    PortfolioDatabase& database, const domain::DomainId& portfolioId);

// The portfolio's valid schedules of active Airbnb listing platforms, by property id and
// platform id. A stored schedule that is not valid (a rate of 120) is left out; a stored text
// that is not a schedule's JSON object fails the whole read.
IncomeResult<QList<domain::IncomeFeeSchedule>> feeSchedules(PortfolioDatabase& database,
                                                            const domain::DomainId& portfolioId);

// Replaces the schedule of the property's platform whole and appends its audit event
// ("income_fee_schedule_saved", settingsUpdated on the property), as one write: inside an open
// transaction a savepoint, else a transaction of its own. An invalid schedule is refused
// before anything is read, a platform out of scope before anything is written.
IncomeResult<std::monostate> saveFeeSchedule(PortfolioDatabase& database,
                                             domain::DomainIdGenerator& ids,
                                             const domain::DomainId& portfolioId,
                                             const domain::IncomeFeeSchedule& schedule);

}  // namespace income_fee_settings
}  // namespace corvel::data
