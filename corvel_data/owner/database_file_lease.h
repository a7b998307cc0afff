#pragma once

#include "corvel_data/owner/database_owner_failure.h"

#include <QString>

#include <expected>

namespace corvel::data {

// An exclusive, non-blocking advisory lock (flock) on a small lock file inside a workspace
// directory: one owner, in this process or any other, works on a workspace at a time. The kernel
// drops the lock when the process dies, so a killed owner never blocks the next one; the lock
// file itself (nothing is ever written to it) stays on disk. Move-only; destroying a held lease
// releases it.
class DatabaseFileLease {
public:
    // The lock "<directory>/database.owner", held by the database owner while it is open.
    static std::expected<DatabaseFileLease, DatabaseOwnerFailure> acquire(const QString& directory);
    // The lock "<directory>/setup.lock", held while the first copy of a workspace is made.
    static std::expected<DatabaseFileLease, DatabaseOwnerFailure> acquireSetup(
        const QString& directory);

    DatabaseFileLease(DatabaseFileLease&& other) noexcept;
    DatabaseFileLease& operator=(DatabaseFileLease&& other) noexcept;
    DatabaseFileLease(const DatabaseFileLease&) = delete;
    DatabaseFileLease& operator=(const DatabaseFileLease&) = delete;
    ~DatabaseFileLease();

    // The workspace directory with every symbolic link resolved (it equals the path given, which
    // had to be absolute-equal to it); every path of the owner is built from it.
    const QString& directory() const { return directory_; }
    bool isReleased() const { return released_; }

    // Idempotent. Marks the lease released first, so a failing close is not retried:
    // "owner_lock_release_failed".
    std::expected<void, DatabaseOwnerFailure> release();

private:
    DatabaseFileLease(QString directory, int descriptor)
        : directory_(std::move(directory)), descriptor_(descriptor) {}

    static std::expected<DatabaseFileLease, DatabaseOwnerFailure> acquireNamed(
        const QString& directory, const char* name);

    QString directory_;
    int descriptor_ = -1;
    bool released_ = false;
};

}  // namespace corvel::data
