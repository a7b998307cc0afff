// The replacement transaction of RecoveryFiles: begin, plan, promote, markCommitted, rollback,
// recover and cleanup.
//
// Durability: every folder that changed is synced before the next marker is written or
// deleted, so after a power loss no rename or removal can appear to have happened after a
// marker that depends on it.

#include "corvel_data/recovery/recovery_disk.h"
#include "corvel_data/recovery/recovery_files.h"

#include <QDir>
#include <QFile>

namespace corvel::data {

using recovery_disk::Disk;
using recovery_disk::join;
using recovery_disk::parentOf;

namespace {

RecoveryFileFailure transactionCheck(const char* code, const QString& path = {}) {
    return RecoveryFileFailure::check(QString::fromLatin1(code), path);
}

const char* const kTransactionDatabaseSideSuffixes[] = {"-wal", "-shm", "-journal"};

}  // namespace

RecoveryResult<void> RecoveryFiles::begin(const RecoveryFingerprint& current) const {
    if (auto checked = regular(root_, RecoveryEntityKind::directory); !checked) {
        return checked;
    }
    if (auto taken = recovery_disk::occupied(transaction()); !taken) {
        return std::unexpected(taken.error());
    } else if (*taken) {
        return std::unexpected(transactionCheck("recovery_pending", transaction()));
    }
    const Disk disk(hooks_);
    if (auto made = disk.makeDirectory(transaction(), true); !made) {
        return made;
    }
    if (auto synced = disk.syncDirectory(root_); !synced) {
        return synced;
    }
    const QString expected = current.digest();
    if (auto written = writeMarker(RecoveryMarker::preparing, {kMarkerVersion, expected, {}, {}});
        !written) {
        return written;
    }
    if (auto copied = copy(root_, safety()); !copied) {
        return copied;
    }
    auto safetyPrint = fingerprint(safety(), kMarkerVersion);
    if (!safetyPrint) {
        return std::unexpected(safetyPrint.error());
    }
    if (safetyPrint->digest() != expected) {
        return std::unexpected(transactionCheck("recovery_snapshot_mismatch", safety()));
    }
    // From the proven safety copy, not from the root: both copies descend from one state.
    if (auto copied = copy(safety(), candidate()); !copied) {
        return copied;
    }
    auto candidatePrint = fingerprint(candidate(), kMarkerVersion);
    if (!candidatePrint) {
        return std::unexpected(candidatePrint.error());
    }
    if (candidatePrint->digest() != expected) {
        return std::unexpected(transactionCheck("recovery_candidate_mismatch", candidate()));
    }
    // The safety copy is what a rollback restores from once plan.json exists: every folder of
    // it must be on disk before then.
    for (const QString& top : {safety(), candidate()}) {
        auto entries = tree(top);
        if (!entries) {
            return std::unexpected(entries.error());
        }
        for (const RecoveryTreeEntry& entry : *entries) {
            if (entry.kind == RecoveryEntityKind::directory) {
                if (auto synced = disk.syncDirectory(entry.path); !synced) {
                    return synced;
                }
            }
        }
        if (auto synced = disk.syncDirectory(top); !synced) {
            return synced;
        }
    }
    return disk.syncDirectory(transaction());
}

RecoveryResult<void> RecoveryFiles::plan(const RecoveryFingerprint& prior,
                                         const RecoveryFingerprint& next) const {
    return writeMarker(RecoveryMarker::plan, {kMarkerVersion, prior.digest(), next.digest(), {}});
}

RecoveryResult<void> RecoveryFiles::promote() const {
    const Disk disk(hooks_);
    QStringList changed{root_, transaction(), prior(), candidate()};
    if (auto made = disk.makeDirectory(prior(), true); !made) {
        return made;
    }
    if (auto made = disk.makeDirectories(parentOf(database(prior()))); !made) {
        return made;
    }
    if (auto checked = regular(parentOf(database(prior())), RecoveryEntityKind::directory);
        !checked) {
        return checked;
    }
    if (auto moved = disk.renameNoReplace(database(root_), database(prior())); !moved) {
        return moved;
    }
    // A side file left beside the live database would be read as part of the database that
    // takes its place (a stale write-ahead log is replayed into it): it goes with the file it
    // belongs to.
    for (const char* suffix : kTransactionDatabaseSideSuffixes) {
        const QString side = database(root_) + QLatin1String(suffix);
        if (auto checked = regular(side, RecoveryEntityKind::file, true); !checked) {
            return checked;
        }
        if (QFile::exists(side)) {
            if (auto moved = disk.renameNoReplace(side, database(prior()) + QLatin1String(suffix));
                !moved) {
                return moved;
            }
        }
    }
    if (auto moved = disk.renameNoReplace(database(candidate()), database(root_)); !moved) {
        return moved;
    }
    const QStringList areas = *documentAreas(2);
    for (const QString& area : areas) {
        const QString live = join(root_, area);
        const QString kept = join(prior(), area);
        const QString incoming = join(candidate(), area);
        if (auto checked = regular(live, RecoveryEntityKind::directory, true); !checked) {
            return checked;
        }
        if (auto made = disk.makeDirectories(parentOf(kept)); !made) {
            return made;
        }
        if (QFile::exists(live)) {
            if (auto moved = disk.renameNoReplace(live, kept); !moved) {
                return moved;
            }
        }
        if (auto made = disk.makeDirectories(parentOf(live)); !made) {
            return made;
        }
        if (auto checked = regular(parentOf(live), RecoveryEntityKind::directory); !checked) {
            return checked;
        }
        if (auto moved = disk.renameNoReplace(incoming, live); !moved) {
            return moved;
        }
        for (const QString& directory : {parentOf(live), parentOf(kept), parentOf(incoming)}) {
            if (!changed.contains(directory)) {
                changed.append(directory);
            }
        }
    }
    for (const QString& directory : changed) {
        if (auto synced = disk.syncDirectory(directory); !synced) {
            return synced;
        }
    }
    return {};
}

RecoveryResult<void> RecoveryFiles::markCommitted() const {
    return writeMarker(RecoveryMarker::committed, {kMarkerVersion, {}, {}, true});
}

RecoveryResult<void> RecoveryFiles::rollback() const {
    auto planned = readMarker(RecoveryMarker::plan);
    if (!planned) {
        return std::unexpected(planned.error());
    }
    if (!planned->has_value()) {
        return {};
    }
    const int version = (*planned)->version;
    const std::optional<QString> expected = (*planned)->prior;
    auto safetyPrint = fingerprint(safety(), version);
    if (!safetyPrint) {
        return std::unexpected(safetyPrint.error());
    }
    if (!expected || safetyPrint->digest() != *expected) {
        return std::unexpected(transactionCheck("recovery_safety_unverified", safety()));
    }
    const Disk disk(hooks_);
    if (auto removed = removeDatabase(root_); !removed) {
        return removed;
    }
    if (auto copied = copyFile(database(safety()), database(root_)); !copied) {
        return copied;
    }
    QStringList changed{root_};
    auto areas = documentAreas(version);
    if (!areas) {
        return std::unexpected(areas.error());
    }
    for (const QString& area : *areas) {
        const QString live = join(root_, area);
        const QString source = join(safety(), area);
        if (auto removed = removeTree(live); !removed) {
            return removed;
        }
        if (auto made = disk.makeDirectories(live); !made) {
            return made;
        }
        auto entries = tree(source);
        if (!entries) {
            return std::unexpected(entries.error());
        }
        for (const RecoveryTreeEntry& entry : *entries) {
            if (entry.kind == RecoveryEntityKind::file) {
                const QString relative = entry.path.mid(source.size() + 1);
                if (auto copied = copyFile(entry.path, join(live, relative)); !copied) {
                    return copied;
                }
            }
        }
        changed.append(parentOf(live));
        auto restored = tree(live);
        if (!restored) {
            return std::unexpected(restored.error());
        }
        changed.append(live);
        for (const RecoveryTreeEntry& entry : *restored) {
            if (entry.kind == RecoveryEntityKind::directory) {
                changed.append(entry.path);
            }
        }
    }
    changed.removeDuplicates();
    for (const QString& directory : changed) {
        if (auto synced = disk.syncDirectory(directory); !synced) {
            return synced;
        }
    }
    auto restoredPrint = fingerprint(root_, version);
    if (!restoredPrint) {
        return std::unexpected(restoredPrint.error());
    }
    if (restoredPrint->digest() != *expected) {
        return std::unexpected(transactionCheck("recovery_rollback_unverified", root_));
    }
    return {};
}

namespace {

// A marker's staging file is left only when a write was interrupted before its link; it
// holds nothing that any state depends on.
RecoveryResult<void> transactionRemoveStaging(const RecoveryFiles& files, const Disk& disk) {
    for (const char* name : {"preparing", "plan", "committed"}) {
        const QString staging =
            join(files.transaction(),
                 QLatin1Char('.') + QString::fromLatin1(name) + QStringLiteral(".json.staging"));
        if (auto checked = RecoveryFiles::regular(staging, RecoveryEntityKind::file, true);
            !checked) {
            return checked;
        }
        if (QFile::exists(staging)) {
            if (auto removed = disk.removeFile(staging); !removed) {
                return removed;
            }
        }
    }
    return {};
}

}  // namespace

RecoveryResult<void> RecoveryFiles::recover() const {
    if (auto checked = regular(transaction(), RecoveryEntityKind::directory, true); !checked) {
        return checked;
    }
    if (!QFile::exists(transaction())) {
        return {};
    }
    const Disk disk(hooks_);
    if (auto removed = transactionRemoveStaging(*this, disk); !removed) {
        return removed;
    }
    auto committed = isCommitted();
    if (!committed) {
        return std::unexpected(committed.error());
    }
    if (!*committed) {
        auto planned = readMarker(RecoveryMarker::plan);
        if (!planned) {
            return std::unexpected(planned.error());
        }
        if (planned->has_value()) {
            if (auto rolledBack = rollback(); !rolledBack) {
                return rolledBack;
            }
        } else {
            auto preparing = readMarker(RecoveryMarker::preparing);
            if (!preparing) {
                return std::unexpected(preparing.error());
            }
            if (preparing->has_value()) {
                auto current = fingerprint(root_, (*preparing)->version);
                if (!current) {
                    return std::unexpected(current.error());
                }
                if (!(*preparing)->prior || current->digest() != *(*preparing)->prior) {
                    return std::unexpected(transactionCheck("recovery_prior_changed", root_));
                }
            } else {
                const QStringList entries = QDir(transaction())
                                                .entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
                if (!entries.isEmpty()) {
                    return std::unexpected(
                        transactionCheck("recovery_journal_missing", transaction()));
                }
                if (auto removed = disk.removeDirectory(transaction()); !removed) {
                    return removed;
                }
                return disk.syncDirectory(root_);
            }
        }
        if (auto marked = markCommitted(); !marked) {
            return marked;
        }
    }
    return cleanup();
}

RecoveryResult<void> RecoveryFiles::cleanup() const {
    if (auto checked = regular(transaction(), RecoveryEntityKind::directory, true); !checked) {
        return checked;
    }
    if (!QFile::exists(transaction())) {
        return {};
    }
    const Disk disk(hooks_);
    if (auto removed = transactionRemoveStaging(*this, disk); !removed) {
        return removed;
    }
    for (const QString& directory : {safety(), candidate(), prior()}) {
        if (auto removed = removeTree(directory); !removed) {
            return removed;
        }
    }
    const auto removeMarker = [&](RecoveryMarker which) -> RecoveryResult<void> {
        const QString path = marker(which);
        if (auto checked = regular(path, RecoveryEntityKind::file, true); !checked) {
            return checked;
        }
        return QFile::exists(path) ? disk.removeFile(path) : RecoveryResult<void>{};
    };
    for (RecoveryMarker which : {RecoveryMarker::plan, RecoveryMarker::preparing}) {
        if (auto removed = removeMarker(which); !removed) {
            return removed;
        }
    }
    // committed.json goes only once everything it settles is gone for good.
    if (auto synced = disk.syncDirectory(transaction()); !synced) {
        return synced;
    }
    if (auto removed = removeMarker(RecoveryMarker::committed); !removed) {
        return removed;
    }
    if (auto removed = disk.removeDirectory(transaction()); !removed) {
        return removed;
    }
    return disk.syncDirectory(root_);
}

}  // namespace corvel::data
