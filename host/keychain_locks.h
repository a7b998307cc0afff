#pragma once

#include <QString>

#include <expected>
#include <optional>

namespace brimwell::host {

// Why a lock could not be had: `busy` when another request holds it (nothing
// waits or retries), `unavailable` for everything else.
enum class KeychainLockFailure { unavailable, busy };

// An exclusive advisory lock (flock) on one lock file; released and closed
// when the object goes away. The file itself is never removed, read or
// written.
class KeychainLock {
public:
    KeychainLock(KeychainLock&& other) noexcept;
    KeychainLock& operator=(KeychainLock&& other) noexcept;
    KeychainLock(const KeychainLock&) = delete;
    KeychainLock& operator=(const KeychainLock&) = delete;
    ~KeychainLock();

private:
    friend class KeychainLockDirectory;
    explicit KeychainLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// One folder of lock files below "BrimwellDesktop" in the support root,
// created with its missing parents and mode 0700 and opened without following
// a link. It must belong to this user and grant nothing to group or others;
// a folder that does not is refused, never repaired.
class KeychainLockDirectory {
public:
    // `supportRoot` defaults to the user's data directory.
    static std::expected<KeychainLockDirectory, KeychainLockFailure> open(
        const std::optional<QString>& supportRoot, const QString& relativePath);

    KeychainLockDirectory(KeychainLockDirectory&& other) noexcept;
    KeychainLockDirectory& operator=(KeychainLockDirectory&& other) noexcept;
    KeychainLockDirectory(const KeychainLockDirectory&) = delete;
    KeychainLockDirectory& operator=(const KeychainLockDirectory&) = delete;
    ~KeychainLockDirectory();

    // Opens (creating it with mode 0600) and locks `fileName` in this folder
    // without blocking. The file must be a regular file of this user with
    // exactly one link and no group or other permission.
    std::expected<KeychainLock, KeychainLockFailure> lock(const QString& fileName) const;

    const QString& path() const { return path_; }

private:
    KeychainLockDirectory(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

}  // namespace brimwell::host
