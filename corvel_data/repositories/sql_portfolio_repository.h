#pragma once

#include "corvel_data/repositories/portfolio_settings.h"
#include "corvel_domain/contracts/persistence/persistence_result.h"
#include "corvel_domain/contracts/persistence/portfolio_root.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The active portfolio and the settings of a portfolio. Holds only the connection; every
// call runs on the connection's thread and never throws. Opens no transaction of its own:
// inside a caller's transaction each call takes part in it.
class SqlPortfolioRepository {
public:
    explicit SqlPortfolioRepository(sqlite::Connection& connection) : connection_(&connection) {}

    domain::PersistenceResult<domain::PortfolioRoot> activePortfolio() const;
    domain::PersistenceResult<PortfolioSettings> settings(
        const domain::DomainId& portfolioId) const;
    // Writes the record when the stored row's version equals expectedUpdatedAt and the
    // record's updatedAt is later than it; otherwise "portfolio_settings_stale" and the row is
    // left as it was. A record breaking a field rule is "portfolio_settings_invalid" and the
    // database is not touched. On success the value is the given record.
    domain::PersistenceResult<PortfolioSettings> saveSettings(
        const PortfolioSettings& settings, const domain::Instant& expectedUpdatedAt) const;
    // As saveSettings, but the record's updatedAt need not be later than the stored one: a
    // replica projection writes the state other devices resolved, whose version may be older
    // than this device's row. The field rules and the expected version still hold.
    domain::PersistenceResult<PortfolioSettings> projectSettings(
        const PortfolioSettings& settings, const domain::Instant& expectedUpdatedAt) const;

private:
    domain::PersistenceResult<PortfolioSettings> writeSettings(
        const PortfolioSettings& settings, const domain::Instant& expectedUpdatedAt,
        bool requireLater) const;

    sqlite::Connection* connection_;
};

}  // namespace corvel::data
