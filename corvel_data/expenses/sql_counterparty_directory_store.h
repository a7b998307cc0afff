#pragma once

#include "corvel_data/expenses/stored_counterparty_directory_record.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/sql_value.h"

#include <QList>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The reads of the counterparty directory: the directory of a portfolio, the current reference
// of one owner record, how many records name a contact and which records name it now. Every
// read is limited to the portfolio it is given, so ids that collide across portfolios never
// reach another portfolio's rows. Holds only the connection; opens no transaction of its own,
// so a caller's read transaction makes one call see one state; writes nothing. A failure of the
// database ends the call with its error and no partial result.
//
// An owner's current reference is its newest one: the latest created_at as an instant (texts of
// millisecond and microsecond precision compare by time), then the greatest id.
class SqlCounterpartyDirectoryStore {
public:
    explicit SqlCounterpartyDirectoryStore(sqlite::Connection& connection)
        : connection_(&connection) {}

    // Every entry of the portfolio, archived ones included, by lower-cased display name, then
    // id.
    std::expected<QList<StoredCounterpartyDirectoryRecord>, PersistenceError> readCounterparties(
        QStringView portfolioId) const;
    // The owner's current reference row with every column by name; nullopt when it has none.
    std::expected<std::optional<ResultRow>, PersistenceError> readCounterpartyReference(
        QStringView portfolioId, QStringView ownerKind, QStringView ownerId) const;
    // The distinct owner records that name the contact now or in their history: references of
    // any age, and mortgage records naming it as provider in the record or any revision (each
    // record once), whatever their state.
    std::expected<std::int64_t, PersistenceError> countCounterpartyReferences(
        QStringView portfolioId, QStringView counterpartyId) const;
    // The records that name the contact now, each as the columns kind, id, title, date, amount,
    // currency, property and archived, newest date first, then by id.
    std::expected<QList<ResultRow>, PersistenceError> readCounterpartyRelatedRecords(
        QStringView portfolioId, QStringView counterpartyId) const;

private:
    sqlite::Connection* connection_;
};

}  // namespace corvel::data
