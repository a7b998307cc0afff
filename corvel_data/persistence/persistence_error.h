#pragma once

#include "corvel_data/persistence/corrupt_portfolio_metadata.h"
#include "corvel_data/persistence/persistence_cancellation.h"
#include "corvel_data/persistence/unsupported_portfolio_schema.h"
#include "corvel_data/sqlite/sqlite_error.h"

#include <QString>

#include <exception>
#include <utility>
#include <variant>

namespace corvel::data {

// Anything else that went wrong inside a persistence operation: a row that does not decode, a
// missing single row, a failed insert validation, an error of another subsystem. The detail is
// for diagnostics only.
class InternalPersistenceError {
public:
    explicit InternalPersistenceError(QString detail) : detail_(std::move(detail)) {}

    const QString& detail() const { return detail_; }

    friend bool operator==(const InternalPersistenceError&,
                           const InternalPersistenceError&) = default;

private:
    QString detail_;
};

// Every error a persistence operation can end with, before classification.
using PersistenceError =
    std::variant<PersistenceCancellation, CorruptPortfolioMetadata, UnsupportedPortfolioSchema,
                 sqlite::SqliteError, InternalPersistenceError>;

// Carries a PersistenceError through code that unwinds (the work of a unit of work, a
// migration step), so that the boundary can classify it like a returned error.
class PersistenceException : public std::exception {
public:
    explicit PersistenceException(PersistenceError error) : error_(std::move(error)) {}

    const PersistenceError& error() const noexcept { return error_; }
    const char* what() const noexcept override { return "persistence error"; }

private:
    PersistenceError error_;
};

}  // namespace corvel::data
