#include "corvel_data/sqlite/backup.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace corvel::data::sqlite {

Backup::Backup(std::shared_ptr<detail::ConnectionState> source,
               std::shared_ptr<detail::ConnectionState> destination, sqlite3_backup* backup)
    : source_(std::move(source)), destination_(std::move(destination)), backup_(backup) {}

Backup::Backup(Backup&& other) noexcept
    : source_(std::move(other.source_)),
      destination_(std::move(other.destination_)),
      backup_(std::exchange(other.backup_, nullptr)) {}

Backup& Backup::operator=(Backup&& other) noexcept {
    if (this != &other) {
        finish();
        source_ = std::move(other.source_);
        destination_ = std::move(other.destination_);
        backup_ = std::exchange(other.backup_, nullptr);
    }
    return *this;
}

Backup::~Backup() {
    finish();
}

void Backup::finish() noexcept {
    if (backup_ != nullptr) {
        // Its result repeats the error a step already returned.
        sqlite3_backup_finish(backup_);
        backup_ = nullptr;
    }
}

std::expected<Backup, SqliteError> Backup::start(Connection& source, Connection& destination) {
    const QString operation = QStringLiteral("start backup");
    if (!source.isOpen() || !destination.isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(operation));
    }
    sqlite3_backup* backup =
        sqlite3_backup_init(destination.state_->db(), "main", source.state_->db(), "main");
    if (backup == nullptr) {
        // The reason is recorded on the destination connection.
        const int rc = sqlite3_extended_errcode(destination.state_->db());
        return std::unexpected(destination.state_->lastError(rc, operation, {}));
    }
    return Backup(source.state_, destination.state_, backup);
}

std::expected<BackupProgress, SqliteError> Backup::step(int pages) {
    if (backup_ == nullptr) {
        throw std::logic_error("use of a moved-from sqlite::Backup");
    }
    const QString operation = QStringLiteral("backup step");
    if (!source_->isOpen() || !destination_->isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(operation));
    }
    const int rc = sqlite3_backup_step(backup_, pages < 0 ? -1 : pages);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        return std::unexpected(SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)), operation));
    }
    return BackupProgress{sqlite3_backup_remaining(backup_), sqlite3_backup_pagecount(backup_),
                          rc == SQLITE_DONE};
}

std::expected<void, SqliteError> Backup::copyToFile(Connection& source,
                                                    const QString& destinationPath) {
    OpenOptions options;
    options.foreignKeys = false;
    options.statementCacheCapacity = 0;
    auto destination = Connection::open(destinationPath, options);
    if (!destination) {
        return std::unexpected(std::move(destination.error()));
    }
    auto backup = start(source, *destination);
    if (!backup) {
        return std::unexpected(std::move(backup.error()));
    }
    auto progress = backup->step(-1);
    if (!progress) {
        return std::unexpected(std::move(progress.error()));
    }
    return {};
}

}  // namespace corvel::data::sqlite
