#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <QString>

#include <expected>
#include <memory>

struct sqlite3_backup;

namespace corvel::data::sqlite {

class Connection;

namespace detail {
class ConnectionState;
}

struct BackupProgress {
    int remainingPages = 0;
    int pageCount = 0;  // of the source, as of the last step
    bool done = false;
};

// SQLite's online backup of a live database, page by page, into another
// connection's database (whose previous content it replaces). Between steps the
// source stays usable; if another connection writes to it meanwhile the copy
// starts over by itself, writes through the source connection are carried along.
// The destination must not be used while the backup runs. Move-only; destroying
// an unfinished backup abandons it and leaves the destination as it was.
class Backup {
public:
    // Copies the "main" database of source into the "main" database of destination.
    static std::expected<Backup, SqliteError> start(Connection& source, Connection& destination);

    Backup(Backup&& other) noexcept;
    Backup& operator=(Backup&& other) noexcept;
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;
    ~Backup();

    // Copies up to pages pages (all remaining when negative). A busy or locked
    // error leaves the backup usable: step again later. Other errors are final.
    std::expected<BackupProgress, SqliteError> step(int pages);

    // Copies the whole source into a database file at destinationPath (created when
    // missing, replaced otherwise) in one step, holding the source's read lock
    // throughout so the copy is one consistent state.
    static std::expected<void, SqliteError> copyToFile(Connection& source,
                                                       const QString& destinationPath);

private:
    Backup(std::shared_ptr<detail::ConnectionState> source,
           std::shared_ptr<detail::ConnectionState> destination, sqlite3_backup* backup);
    void finish() noexcept;

    std::shared_ptr<detail::ConnectionState> source_;
    std::shared_ptr<detail::ConnectionState> destination_;
    sqlite3_backup* backup_ = nullptr;
};

}  // namespace corvel::data::sqlite
