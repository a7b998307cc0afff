#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include "corvel_base/json/json.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::data {

class SqlPlatformAnnualRepository;

// Which saved platform annual reports cover a tax year and a set of listings, which of their
// documents are still intact, and the yearly reporting snapshot against the recorded income.
// Read-only; keeps nothing but the repository.
class SqlPlatformAnnualReporting {
public:
    explicit SqlPlatformAnnualReporting(SqlPlatformAnnualRepository& repository)
        : repository_(&repository) {}

    // Nothing for an empty list of listings; otherwise the snapshot, read in one transaction.
    // A document that fails verification is left out of the verified set, not an error.
    std::expected<std::optional<base::JsonObject>, PersistenceError> load(
        const QString& currency, const QString& portfolioId, const QStringList& propertyIds,
        int taxYear) const;

private:
    SqlPlatformAnnualRepository* repository_;
};

}  // namespace corvel::data
