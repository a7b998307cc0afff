#pragma once

#include "corvel_data/recovery/recovery_file_failure.h"
#include "corvel_data/recovery/recovery_fingerprint.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvel::data {

// The three write-once marker files of a workspace replacement, in the order they appear.
enum class RecoveryMarker {
    preparing,  // preparing.json: a replacement has begun
    plan,       // plan.json: the candidate is proven and about to be swapped in
    committed,  // committed.json: the outcome is settled; only clean-up remains
};

// The decoded content of a marker. Members that are absent, or of another JSON type than
// expected, read as nullopt.
struct RecoveryMarkerContent {
    int version = 2;  // the document layout version the digests were taken with: 1 or 2
    std::optional<QString> prior;
    std::optional<QString> next;
    std::optional<bool> committed;

    friend bool operator==(const RecoveryMarkerContent&, const RecoveryMarkerContent&) = default;
};

enum class RecoveryEntityKind { file, directory };

// One entry below a directory, as `RecoveryFiles::tree` lists it.
struct RecoveryTreeEntry {
    QString path;  // full path: the listed directory's path, "/", the relative path
    RecoveryEntityKind kind = RecoveryEntityKind::file;

    friend bool operator==(const RecoveryTreeEntry&, const RecoveryTreeEntry&) = default;
};

// The calls through which the recovery files change the disk.
enum class RecoveryFileOperation {
    createDirectory,
    createFile,
    writeFile,
    syncFile,
    syncDirectory,
    linkFile,
    rename,
    removeFile,
    removeDirectory,
};

// Fault injection for tests: called before every call that changes the disk, with the path
// it acts on, so a test can stop the process at a chosen operation.
struct RecoveryFileHooks {
    std::function<void(RecoveryFileOperation, const QString& path)> beforeChange;
};

// The files of a crash-safe replacement of a whole workspace (a directory holding
// brimwell.sqlite3 and the document areas "documents/attachments" and "attachments").
//
// Everything a replacement writes lies in the transaction directory restore_owner_v1 under
// the root: "safety" (a verified copy of the workspace at begin), "candidate" (the workspace
// being built) and "prior" (where the live files go when the candidate is swapped in), with
// the marker files preparing.json, plan.json and committed.json recording how far it got.
// committed.json is the only commit point: until it exists, `recover` returns the workspace
// to its state at begin, however far the swap went.
//
// Keeps no state besides its root: make one for each use; all state is on disk. Not
// thread-safe and not locked: the caller holds the workspace's owner lease and runs the
// operations one at a time. Every operation blocks on file I/O, so callers run them on their
// worker (the owner's executor), not on a UI thread.
//
// Files are never trusted by name: every entity is checked to be a plain file or directory at
// its own resolved path (byte for byte: on Linux case and backslashes are part of a name)
// before it is read, copied or deleted, and every copy is proven by hashing the source and the
// copy again. Copies never overwrite. Markers are written whole to a staging name, synced,
// linked to their name without replacing anything, and the directory is synced.
class RecoveryFiles {
public:
    static constexpr qint64 kMaxMarkerBytes = 4096;
    static constexpr qint64 kMaxDatabaseBytes = 536'870'912;
    static constexpr int kMarkerVersion = 2;

    explicit RecoveryFiles(QString root, RecoveryFileHooks hooks = {});

    const QString& root() const { return root_; }

    // Paths; nothing is created.
    QString transaction() const;  // <root>/restore_owner_v1
    QString safety() const;
    QString candidate() const;
    QString prior() const;
    QString reconstruction() const;  // <root>/projection_candidate_v1
    QString marker(RecoveryMarker marker) const;
    static QString database(const QString& directory);   // <directory>/brimwell.sqlite3
    static QString documents(const QString& directory);  // <directory>/documents/attachments
    // The document areas of a layout version: 1 "documents/attachments"; 2 and 3 also
    // "attachments"; any other version fails with "recovery_journal".
    static RecoveryResult<QStringList> documentAreas(int version);

    // Markers. readMarker gives nullopt when the marker does not exist; it fails with
    // "recovery_journal" for a file over 4096 bytes, a value that is not an object or a
    // version other than 1 or 2, and with a format failure for text that is not JSON.
    RecoveryResult<std::optional<RecoveryMarkerContent>> readMarker(RecoveryMarker marker) const;
    // Writes the present members, compact, in the order version, prior, next, committed.
    // Fails with "recovery_marker_exists" when anything is at the marker's path.
    RecoveryResult<void> writeMarker(RecoveryMarker marker,
                                     const RecoveryMarkerContent& content) const;
    // True exactly when committed.json exists, reads correctly and "committed" is true.
    RecoveryResult<bool> isCommitted() const;

    // Path safety. `regular` checks that the entity is of the kind asked for (following
    // links; "recovery_path" otherwise, also when missing unless `absent`) and that its fully
    // resolved path is its absolute path ("recovery_redirected").
    static RecoveryResult<void> regular(const QString& path, RecoveryEntityKind kind,
                                        bool absent = false);
    // Every entry below the directory, recursively, sorted by path (UTF-16 code units), each
    // checked; a link or any other kind of entry fails with "recovery_path". A missing
    // directory lists nothing.
    static RecoveryResult<QList<RecoveryTreeEntry>> tree(const QString& directory);

    // Verified copy of one file onto a path that must be free ("recovery_copy_exists"); the
    // copy is synced, and the source and the copy must both still hash as the source did
    // before ("recovery_copy_changed").
    RecoveryResult<void> copyFile(const QString& source, const QString& target) const;
    // Copy of a workspace: its database file (no side file) and both document areas.
    RecoveryResult<void> copy(const QString& sourceDirectory, const QString& targetDirectory) const;
    // Copy of both document areas; the target always gets both, possibly empty.
    RecoveryResult<void> copyDocuments(const QString& sourceDirectory,
                                       const QString& targetDirectory) const;
    // Checks the whole tree before deleting anything of it; a missing directory is no error.
    RecoveryResult<void> removeTree(const QString& directory) const;
    // Removes brimwell.sqlite3 and its "-wal", "-shm" and "-journal" files; missing ones are
    // no error.
    RecoveryResult<void> removeDatabase(const QString& directory) const;

    // Fingerprints. The database file must be at most 512 MiB ("recovery_database_capacity");
    // it is opened read-only with nothing configured and hashed logically.
    RecoveryResult<RecoveryDocumentHash> documentFingerprint(const QString& directory,
                                                             int version = 2) const;
    RecoveryResult<RecoveryFingerprint> fingerprint(const QString& directory,
                                                    int documentVersion = 2) const;

    // The replacement transaction.
    // Opens the transaction and builds the proven safety copy and the candidate from it.
    RecoveryResult<void> begin(const RecoveryFingerprint& current) const;
    // Writes plan.json: from here on an interruption rolls back instead of discarding.
    RecoveryResult<void> plan(const RecoveryFingerprint& prior,
                              const RecoveryFingerprint& next) const;
    // Swaps the candidate's database and document areas into the root by renames, moving the
    // live ones into "prior"; deletes nothing.
    RecoveryResult<void> promote() const;
    RecoveryResult<void> markCommitted() const;
    // Restores the root from the safety copy when plan.json exists (and proves it);
    // otherwise does nothing. Can run again after it was interrupted.
    RecoveryResult<void> rollback() const;
    // Settles whatever transaction an earlier run left; run by every open of the workspace
    // before any connection exists.
    RecoveryResult<void> recover() const;
    // Removes the transaction directory and everything in it, committed.json last but one.
    RecoveryResult<void> cleanup() const;

private:
    QString root_;
    RecoveryFileHooks hooks_;
};

}  // namespace corvel::data
