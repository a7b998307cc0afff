#pragma once

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <atomic>

namespace corvel::sync {
class ProtocolOperation;
}

namespace corvel::data {

class PortfolioDatabase;
namespace sqlite {
class Connection;
}

// The handle through which code outside the store reads and writes the record tables while a
// store transaction is open. It never reaches the journal tables directly, only through the fixed
// reads below, and it is usable only while the callback that received it runs: the store closes
// it when the callback returns or fails, and every call after that fails "transaction_ended".
class SyncTransaction {
public:
    // Open, on the database the store transaction runs on.
    explicit SyncTransaction(PortfolioDatabase& database);
    SyncTransaction(const SyncTransaction&) = delete;
    SyncTransaction& operator=(const SyncTransaction&) = delete;

    bool isActive() const { return open_.load(); }
    void close() { open_.store(false); }
    // The connection of the transaction's database.
    sqlite::Connection& connection();

    // One INSERT, UPDATE or DELETE on the record tables ("invalid_domain_statement" otherwise).
    void execute(const QString& sql, const QVariantList& arguments = {});
    // One SELECT on the record tables; the rows in result order.
    QList<SqlRow> select(const QString& sql, const QVariantList& arguments = {});
    // "wrong_projection_owner" unless `database` is the very database of this transaction.
    void requireDatabase(const PortfolioDatabase& database) const;
    // Foreign keys checked at commit for the rest of the store transaction.
    void deferForeignKeyChecks();
    // The stored unsigned bytes of the operation, or of each member of an atomic command.
    QList<QByteArray> originalBytesFor(const sync::ProtocolOperation& operation);
    // The unsigned bytes of every committed operation, in table order.
    QList<QByteArray> committedOriginalBytes();
    // The staged operation, or the atomic command it belongs to.
    sync::ProtocolOperation stagedOperation(const QString& id);
    // Every committed operation, atomic members joined into their commands.
    QList<sync::ProtocolOperation> committedOperations();
    // {"id", "operation", "record"} per resolution record, by id.
    QList<sync::CanonicalMap> resolutionRecords();

private:
    void check(const QString& sql, bool write) const;
    void requireOpen() const;

    PortfolioDatabase& database_;
    std::atomic<bool> open_{true};
};

}  // namespace corvel::data
