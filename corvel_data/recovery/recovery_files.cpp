#include "corvel_data/recovery/recovery_files.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/recovery/recovery_disk.h"
#include "corvel_data/sqlite/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace corvel::data {

using recovery_disk::Disk;
using recovery_disk::join;
using recovery_disk::nativePath;

namespace {

const QString kDatabaseName = QStringLiteral("brimwell.sqlite3");

QString recoveryMarkerName(RecoveryMarker marker) {
    switch (marker) {
        case RecoveryMarker::preparing:
            return QStringLiteral("preparing");
        case RecoveryMarker::plan:
            return QStringLiteral("plan");
        case RecoveryMarker::committed:
            return QStringLiteral("committed");
    }
    return {};
}

RecoveryFileFailure recoveryFilesErrno(const char* operation, const QString& path) {
    return RecoveryFileFailure::fileSystem(QString::fromLatin1(operation), path, errno);
}

// Every entry below `directory`, without following links.
RecoveryResult<void> recoveryFilesList(const QString& directory, QList<RecoveryTreeEntry>& out) {
    DIR* stream = ::opendir(nativePath(directory).constData());
    if (stream == nullptr) {
        return std::unexpected(recoveryFilesErrno("opendir", directory));
    }
    QList<QString> children;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            children.append(join(directory, QFile::decodeName(name)));
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(stream);
    if (readError != 0) {
        return std::unexpected(
            RecoveryFileFailure::fileSystem(QStringLiteral("readdir"), directory, readError));
    }
    for (const QString& child : children) {
        struct stat info {};
        if (::lstat(nativePath(child).constData(), &info) != 0) {
            return std::unexpected(recoveryFilesErrno("lstat", child));
        }
        if (S_ISDIR(info.st_mode)) {
            out.append({child, RecoveryEntityKind::directory});
            if (auto below = recoveryFilesList(child, out); !below) {
                return below;
            }
        } else if (S_ISREG(info.st_mode)) {
            out.append({child, RecoveryEntityKind::file});
        } else {
            return std::unexpected(
                RecoveryFileFailure::check(QStringLiteral("recovery_path"), child));
        }
    }
    return {};
}

}  // namespace

RecoveryFiles::RecoveryFiles(QString root, RecoveryFileHooks hooks)
    : root_(std::move(root)), hooks_(std::move(hooks)) {}

QString RecoveryFiles::transaction() const {
    return join(root_, QStringLiteral("restore_owner_v1"));
}
QString RecoveryFiles::safety() const {
    return join(transaction(), QStringLiteral("safety"));
}
QString RecoveryFiles::candidate() const {
    return join(transaction(), QStringLiteral("candidate"));
}
QString RecoveryFiles::prior() const {
    return join(transaction(), QStringLiteral("prior"));
}
QString RecoveryFiles::reconstruction() const {
    return join(root_, QStringLiteral("projection_candidate_v1"));
}
QString RecoveryFiles::marker(RecoveryMarker marker) const {
    return join(transaction(), recoveryMarkerName(marker) + QStringLiteral(".json"));
}
QString RecoveryFiles::database(const QString& directory) {
    return join(directory, kDatabaseName);
}
QString RecoveryFiles::documents(const QString& directory) {
    return join(directory, QStringLiteral("documents/attachments"));
}

RecoveryResult<QStringList> RecoveryFiles::documentAreas(int version) {
    switch (version) {
        case 1:
            return QStringList{QStringLiteral("documents/attachments")};
        case 2:
        case 3:
            return QStringList{QStringLiteral("documents/attachments"),
                               QStringLiteral("attachments")};
        default:
            return std::unexpected(RecoveryFileFailure::check(QStringLiteral("recovery_journal")));
    }
}

// ---- path safety ----

RecoveryResult<void> RecoveryFiles::regular(const QString& path, RecoveryEntityKind kind,
                                            bool absent) {
    const QByteArray native = nativePath(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return std::unexpected(recoveryFilesErrno("stat", path));
        }
        // A dangling link is something, not nothing: it must not pass as absent.
        struct stat linkInfo {};
        if (absent && ::lstat(native.constData(), &linkInfo) != 0) {
            return {};
        }
        return std::unexpected(RecoveryFileFailure::check(QStringLiteral("recovery_path"), path));
    }
    const bool kindMatches =
        kind == RecoveryEntityKind::directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (!kindMatches) {
        return std::unexpected(RecoveryFileFailure::check(QStringLiteral("recovery_path"), path));
    }
    char resolved[PATH_MAX];
    if (::realpath(native.constData(), resolved) == nullptr) {
        return std::unexpected(recoveryFilesErrno("realpath", path));
    }
    // Byte for byte: on Linux letter case and backslashes are part of a name, so folding them
    // would let a link to a differently spelled name pass.
    if (QByteArray(resolved) != nativePath(recovery_disk::absoluteForm(path))) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_redirected"), path));
    }
    return {};
}

RecoveryResult<QList<RecoveryTreeEntry>> RecoveryFiles::tree(const QString& directory) {
    if (auto checked = regular(directory, RecoveryEntityKind::directory, true); !checked) {
        return std::unexpected(checked.error());
    }
    QList<RecoveryTreeEntry> entries;
    struct stat info {};
    if (::stat(nativePath(directory).constData(), &info) != 0) {
        return entries;  // absent
    }
    if (auto listed = recoveryFilesList(directory, entries); !listed) {
        return std::unexpected(listed.error());
    }
    std::sort(
        entries.begin(), entries.end(),
        [](const RecoveryTreeEntry& a, const RecoveryTreeEntry& b) { return a.path < b.path; });
    for (const RecoveryTreeEntry& entry : entries) {
        if (auto checked = regular(entry.path, entry.kind); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return entries;
}

// ---- markers ----

RecoveryResult<std::optional<RecoveryMarkerContent>> RecoveryFiles::readMarker(
    RecoveryMarker which) const {
    const QString path = marker(which);
    if (auto checked = regular(path, RecoveryEntityKind::file, true); !checked) {
        return std::unexpected(checked.error());
    }
    QFile file(path);
    if (!file.exists()) {
        return std::optional<RecoveryMarkerContent>();
    }
    auto size = recovery_disk::fileSize(path);
    if (!size) {
        return std::unexpected(size.error());
    }
    if (*size > kMaxMarkerBytes) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_journal"), path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(RecoveryFileFailure::fileSystem(QStringLiteral("open"), path, EIO));
    }
    const QByteArray bytes = file.read(kMaxMarkerBytes + 1);
    if (bytes.size() > kMaxMarkerBytes) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_journal"), path));
    }
    auto decoded = base::readJson(bytes);
    if (!decoded) {
        return std::unexpected(RecoveryFileFailure::format(path, decoded.error().message));
    }
    const base::JsonObject* object = decoded->toObject();
    if (object == nullptr) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_journal"), path));
    }
    const std::optional<std::int64_t> version =
        object->value(QStringLiteral("version")).toInteger();
    if (!version || (*version != 1 && *version != 2)) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_journal"), path));
    }
    RecoveryMarkerContent content;
    content.version = static_cast<int>(*version);
    auto text = [&](const char* key) -> std::optional<QString> {
        const base::JsonValue* value = object->find(QString::fromLatin1(key));
        if (value == nullptr || value->toString() == nullptr) {
            return std::nullopt;
        }
        return *value->toString();
    };
    content.prior = text("prior");
    content.next = text("next");
    if (const base::JsonValue* committed = object->find(QStringLiteral("committed"))) {
        content.committed = committed->toBool();
    }
    return std::optional<RecoveryMarkerContent>(std::move(content));
}

RecoveryResult<void> RecoveryFiles::writeMarker(RecoveryMarker which,
                                                const RecoveryMarkerContent& content) const {
    const QString path = marker(which);
    if (auto taken = recovery_disk::occupied(path); !taken) {
        return std::unexpected(taken.error());
    } else if (*taken) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_marker_exists"), path));
    }
    if (auto checked = regular(transaction(), RecoveryEntityKind::directory); !checked) {
        return checked;
    }
    base::JsonObject object;
    object.insert(QStringLiteral("version"), content.version);
    if (content.prior) {
        object.insert(QStringLiteral("prior"), *content.prior);
    }
    if (content.next) {
        object.insert(QStringLiteral("next"), *content.next);
    }
    if (content.committed) {
        object.insert(QStringLiteral("committed"), *content.committed);
    }
    const QByteArray bytes = base::writeCompactJson(base::JsonValue(std::move(object)));

    // Whole or not at all: the bytes go to a staging name first and are synced; the link then
    // gives them the marker's name without replacing anything that appeared meanwhile.
    const Disk disk(hooks_);
    const QString staging = join(transaction(), QLatin1Char('.') + recoveryMarkerName(which) +
                                                    QStringLiteral(".json.staging"));
    if (auto leftover = regular(staging, RecoveryEntityKind::file, true); !leftover) {
        return leftover;
    }
    if (QFile::exists(staging)) {
        if (auto removed = disk.removeFile(staging); !removed) {
            return removed;
        }
    }
    if (auto written = disk.writeNewFile(staging, bytes); !written) {
        (void)::unlink(nativePath(staging).constData());
        return written;
    }
    auto linked = disk.link(staging, path);
    const int linkError = linked ? 0 : linked.error().errorCode;
    if (auto removed = disk.removeFile(staging); !removed && linked) {
        return removed;
    }
    if (!linked) {
        if (linkError == EEXIST) {
            return std::unexpected(
                RecoveryFileFailure::check(QStringLiteral("recovery_marker_exists"), path));
        }
        return linked;
    }
    return disk.syncDirectory(transaction());
}

RecoveryResult<bool> RecoveryFiles::isCommitted() const {
    auto committed = readMarker(RecoveryMarker::committed);
    if (!committed) {
        return std::unexpected(committed.error());
    }
    return committed->has_value() && (*committed)->committed == true;
}

// ---- file operations ----

RecoveryResult<void> RecoveryFiles::copyFile(const QString& source, const QString& target) const {
    if (auto checked = regular(source, RecoveryEntityKind::file); !checked) {
        return checked;
    }
    const Disk disk(hooks_);
    const QString parent = recovery_disk::parentOf(target);
    if (auto made = disk.makeDirectories(parent); !made) {
        return made;
    }
    if (auto checked = regular(parent, RecoveryEntityKind::directory); !checked) {
        return checked;
    }
    if (auto taken = recovery_disk::occupied(target); !taken) {
        return std::unexpected(taken.error());
    } else if (*taken) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_copy_exists"), target));
    }
    auto before = recovery_disk::hashFile(source);
    if (!before) {
        return std::unexpected(before.error());
    }
    if (auto copied = disk.copyBytes(source, target); !copied) {
        return copied;
    }
    auto copy = recovery_disk::hashFile(target);
    if (!copy) {
        return std::unexpected(copy.error());
    }
    auto after = recovery_disk::hashFile(source);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (copy->hash != before->hash || after->hash != before->hash) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_copy_changed"), target));
    }
    return {};
}

RecoveryResult<void> RecoveryFiles::copyDocuments(const QString& sourceDirectory,
                                                  const QString& targetDirectory) const {
    const Disk disk(hooks_);
    const QStringList areas = *documentAreas(2);
    for (const QString& area : areas) {
        const QString source = join(sourceDirectory, area);
        const QString target = join(targetDirectory, area);
        if (auto made = disk.makeDirectories(target); !made) {
            return made;
        }
        if (auto checked = regular(target, RecoveryEntityKind::directory); !checked) {
            return checked;
        }
        auto entries = tree(source);
        if (!entries) {
            return std::unexpected(entries.error());
        }
        for (const RecoveryTreeEntry& entry : *entries) {
            if (entry.kind != RecoveryEntityKind::file) {
                continue;
            }
            const QString relative = entry.path.mid(source.size() + 1);
            if (auto copied = copyFile(entry.path, join(target, relative)); !copied) {
                return copied;
            }
        }
    }
    return {};
}

RecoveryResult<void> RecoveryFiles::copy(const QString& sourceDirectory,
                                         const QString& targetDirectory) const {
    const Disk disk(hooks_);
    if (auto made = disk.makeDirectories(targetDirectory); !made) {
        return made;
    }
    if (auto checked = regular(targetDirectory, RecoveryEntityKind::directory); !checked) {
        return checked;
    }
    if (auto copied = copyFile(database(sourceDirectory), database(targetDirectory)); !copied) {
        return copied;
    }
    return copyDocuments(sourceDirectory, targetDirectory);
}

RecoveryResult<void> RecoveryFiles::removeTree(const QString& directory) const {
    if (auto checked = regular(directory, RecoveryEntityKind::directory, true); !checked) {
        return checked;
    }
    if (!QFile::exists(directory)) {
        return {};
    }
    // Everything is checked before anything is deleted, so a link found anywhere stops the
    // removal with the whole tree still in place.
    auto entries = tree(directory);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    const Disk disk(hooks_);
    // A directory sorts before everything below it, so the reverse order empties each
    // directory before removing it.
    for (auto entry = entries->crbegin(); entry != entries->crend(); ++entry) {
        auto removed = entry->kind == RecoveryEntityKind::file ? disk.removeFile(entry->path)
                                                               : disk.removeDirectory(entry->path);
        if (!removed) {
            return removed;
        }
    }
    return disk.removeDirectory(directory);
}

RecoveryResult<void> RecoveryFiles::removeDatabase(const QString& directory) const {
    const Disk disk(hooks_);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = database(directory) + QLatin1String(suffix);
        if (auto checked = regular(path, RecoveryEntityKind::file, true); !checked) {
            return checked;
        }
        if (QFile::exists(path)) {
            if (auto removed = disk.removeFile(path); !removed) {
                return removed;
            }
        }
    }
    return {};
}

// ---- fingerprints ----

RecoveryResult<RecoveryDocumentHash> RecoveryFiles::documentFingerprint(const QString& directory,
                                                                        int version) const {
    if (version == 1) {
        return recoveryDocumentHash(documents(directory));
    }
    auto areas = documentAreas(version);
    if (!areas) {
        return std::unexpected(areas.error());
    }
    base::JsonArray entries;
    RecoveryDocumentHash result;
    for (const QString& area : *areas) {
        auto hashed = recoveryDocumentHash(join(directory, area));
        if (!hashed) {
            return std::unexpected(hashed.error());
        }
        result.bytes += hashed->bytes;
        entries.append(base::JsonValue(base::JsonArray{area, hashed->hash}));
    }
    result.hash =
        base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(std::move(entries))));
    return result;
}

RecoveryResult<RecoveryFingerprint> RecoveryFiles::fingerprint(const QString& directory,
                                                               int documentVersion) const {
    const QString file = database(directory);
    if (auto checked = regular(file, RecoveryEntityKind::file); !checked) {
        return std::unexpected(checked.error());
    }
    auto size = recovery_disk::fileSize(file);
    if (!size) {
        return std::unexpected(size.error());
    }
    if (*size > kMaxDatabaseBytes) {
        return std::unexpected(
            RecoveryFileFailure::check(QStringLiteral("recovery_database_capacity"), file));
    }
    // With no write-ahead log or rollback journal holding anything, the file alone is the
    // database: it is opened immutable, which creates no side files beside it. Otherwise a plain
    // read-only connection reads the log (and creates the shared-memory file it needs).
    bool sideFileHoldsData = false;
    for (const char* suffix : {"-wal", "-journal"}) {
        const QString side = file + QLatin1String(suffix);
        if (auto checked = regular(side, RecoveryEntityKind::file, true); !checked) {
            return std::unexpected(checked.error());
        }
        sideFileHoldsData = sideFileHoldsData || QFileInfo(side).size() > 0;
    }
    RecoveryFingerprint result;
    {
        sqlite::OpenOptions options;
        options.mode = sqlite::OpenMode::ReadOnly;
        options.foreignKeys = false;
        QString name = file;
        if (!sideFileHoldsData) {
            options.uri = true;
            name = QStringLiteral("file:") +
                   QString::fromLatin1(
                       QUrl::toPercentEncoding(recovery_disk::absoluteForm(file), "/")) +
                   QStringLiteral("?mode=ro&immutable=1");
        }
        auto connection = sqlite::Connection::open(name, options);
        if (!connection) {
            return std::unexpected(RecoveryFileFailure::database(
                file, connection.error().extendedCode(), connection.error().message()));
        }
        // Rows are read in key order, which jumps around the file when keys were not inserted
        // in order: mapping the file (read-only, at most its capped size) spares a system call
        // per page.
        if (auto mapped = connection->exec("PRAGMA mmap_size = 536870912"); !mapped) {
            return std::unexpected(RecoveryFileFailure::database(
                file, mapped.error().extendedCode(), mapped.error().message()));
        }
        auto hash = recoveryLogicalHash(*connection);
        if (!hash) {
            return std::unexpected(hash.error());
        }
        result.databaseHash = *hash;
    }
    auto documentsHash = documentFingerprint(directory, documentVersion);
    if (!documentsHash) {
        return std::unexpected(documentsHash.error());
    }
    result.documentsHash = documentsHash->hash;
    result.documentsBytes = documentsHash->bytes;
    auto after = recovery_disk::fileSize(file);
    if (!after) {
        return std::unexpected(after.error());
    }
    result.databaseBytes = *after;
    return result;
}

}  // namespace corvel::data
