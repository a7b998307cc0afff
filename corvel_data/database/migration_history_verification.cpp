#include "corvel_data/database/migration_history_verification.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"

#include <QList>

#include <optional>

namespace corvel::data {

namespace {

struct StoredHistoryRow {
    QString migrationId;
    std::optional<QString> predecessorId;
    QString checksum;
    QString compatibilityNote;
};

std::unexpected<PersistenceError> corrupt(QString code) {
    return std::unexpected(PersistenceError(CorruptPortfolioMetadata(std::move(code))));
}

}  // namespace

std::expected<void, PersistenceError> recordFreshMigrationHistory(
    sqlite::Connection& connection, const domain::Instant& appliedAt) {
    return recordFreshMigrationHistory(connection, appliedAt, portfolioMigrationRegistry());
}

std::expected<void, PersistenceError> recordFreshMigrationHistory(
    sqlite::Connection& connection, const domain::Instant& appliedAt,
    const QList<PortfolioMigrationDescriptor>& registry) {
    if (auto valid = validatePortfolioMigrationRegistry(registry); !valid) {
        return std::unexpected(PersistenceError(valid.error()));
    }
    const QString appliedAtText = canonicalInstant(appliedAt);
    for (const PortfolioMigrationDescriptor& descriptor : registry) {
        auto inserted = connection.run(
            "INSERT INTO migration_history (migration_id, predecessor_id, checksum, applied_at, "
            "compatibility_note) VALUES (?, ?, ?, ?, ?)",
            descriptor.migrationId(), descriptor.predecessorId(), descriptor.checksum(),
            appliedAtText, descriptor.compatibilityNote());
        if (!inserted) {
            return std::unexpected(PersistenceError(std::move(inserted.error())));
        }
    }
    return {};
}

std::expected<void, PersistenceError> verifyPortfolioMigrationHistory(
    sqlite::Connection& connection) {
    return verifyPortfolioMigrationHistory(connection, portfolioMigrationRegistry());
}

std::expected<void, PersistenceError> verifyPortfolioMigrationHistory(
    sqlite::Connection& connection, const QList<PortfolioMigrationDescriptor>& registry) {
    if (auto valid = validatePortfolioMigrationRegistry(registry); !valid) {
        return std::unexpected(PersistenceError(valid.error()));
    }
    auto statement = connection.query(
        "SELECT migration_id, predecessor_id, checksum, compatibility_note FROM "
        "migration_history ORDER BY migration_id ASC");
    if (!statement) {
        return std::unexpected(PersistenceError(std::move(statement.error())));
    }
    QList<StoredHistoryRow> rows;
    auto read = statement->forEach([&rows](const sqlite::Statement& row) {
        rows.append({row.columnText(0), row.column<std::optional<QString>>(1), row.columnText(2),
                     row.columnText(3)});
    });
    if (!read) {
        return std::unexpected(PersistenceError(std::move(read.error())));
    }
    if (rows.size() != registry.size()) {
        return corrupt(QStringLiteral("migration_history_count"));
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const StoredHistoryRow& row = rows.at(i);
        const PortfolioMigrationDescriptor& expected = registry.at(i);
        if (row.migrationId != expected.migrationId() ||
            row.predecessorId != expected.predecessorId() || row.checksum != expected.checksum() ||
            row.compatibilityNote != expected.compatibilityNote()) {
            return corrupt(QStringLiteral("migration_history_") + expected.migrationId());
        }
    }
    return {};
}

}  // namespace corvel::data
