#pragma once

#include "corvel_data/reimbursements/sql_reimbursement_repository.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace corvel::data {

// Decodes a stored year-end check payload: the check's JSON as its writer writes it, or the
// decoder's message ("Unsupported year-end check", ...).
class YearEndCheckReader {
public:
    virtual ~YearEndCheckReader() = default;
    virtual std::expected<base::JsonObject, QString> read(
        const base::JsonObject& payload) const = 0;
};

// Year-end checks of a listing, year and currency: a chain of versions 1, 2, 3 ... that only
// grows, each keeping every covered key and transfer of the one before. Checks travel in their
// JSON form.
class YearEndCheckStore {
public:
    using TableNotifier = std::function<void(const QString& table)>;

    YearEndCheckStore(PortfolioDatabase& database, std::shared_ptr<const YearEndCheckReader> reader,
                      TableNotifier notifier = {})
        : database_(&database), reader_(std::move(reader)), notifier_(std::move(notifier)) {}

    // The newest version of each (listing, year, currency) of the portfolio.
    ReimbursementResult<QList<base::JsonObject>> latest(const QString& portfolioId) const;
    // The check written by the operation in the portfolio.
    ReimbursementResult<std::optional<base::JsonObject>> operation(
        const QString& portfolioId, const QString& operationId) const;
    // Runs `action` in one database transaction; an error of the action rolls everything back.
    ReimbursementResult<void> transaction(const std::function<ReimbursementResult<void>()>& action);
    // Validates the next version against the newest stored one and inserts it.
    ReimbursementResult<void> append(const base::JsonObject& check);

private:
    PortfolioDatabase* database_;
    std::shared_ptr<const YearEndCheckReader> reader_;
    TableNotifier notifier_;
};

}  // namespace corvel::data
