#pragma once

// A live journal that touches most journal tables (applied and staged operations, deliveries,
// runs, retries, transfers and issues), and a second, new workspace database with a store of
// the same identity on which that journal can be reinstalled.

#include "corvel_data/sync_store/owned_sync_store.h"
#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"

#include <QFile>
#include <QProcess>

namespace corvel::data::testing {

class RetainedJournalTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        retainProof(1);
        applied = applyChain(1, 2, 2000);
        stagedBody = body(1, 3, applied.back().id(), {}, 2002, {QStringLiteral("m1-3")});
        staged = operationOf(stagedBody);
        store->stage({}, signedOf(1, stagedBody));
        store->refreshPeers({});

        const QString peer = trust->member(2).key.device();
        store->transaction({}, [&](const OwnerCallContext&) {
            // Written newest last, in the opposite order of their ids.
            run(QStringLiteral("run-z"), QStringLiteral("initial"));
            run(QStringLiteral("run-a"), QStringLiteral("repair"));
            store->sql("UPDATE bw_sync_delivery SET attempts=2,failure='offline' WHERE peer=?",
                       {peer});
            store->sql("INSERT INTO bw_sync_peer_retry VALUES (?,2,'1700',NULL)", {peer});
            store->sql("INSERT INTO bw_sync_transfers VALUES (?,?,'send','10',?)",
                       {peer, sync::testing::hex('b'), QByteArray("\x00\x01\xff", 3)});
            store->sql("INSERT INTO bw_sync_issues VALUES (?,'waiting')", {staged->id()});
            store->sql("INSERT INTO bw_sync_issues VALUES (?,'noted')", {applied.front().id()});
        });
    }

    void TearDown() override {
        target.reset();
        targetDatabase.reset();
        SignedJournalTest::TearDown();
    }

    void run(const QString& id, const QString& kind) {
        store->sql("INSERT INTO bw_sync_runs VALUES (?,?)",
                   {id, SyncStore::bytes(sync::CanonicalMap{{QStringLiteral("kind"), kind}})});
    }

    RetainedSyncJournal capture() {
        std::optional<RetainedSyncJournal> journal;
        store->captureRetainedJournal(
            {}, [&](const OwnerCallContext&, SyncTransaction&, const RetainedSyncJournal& taken) {
                journal.emplace(taken);
            });
        return *journal;
    }

    QString targetPath() const { return targetDirectory.filePath(QStringLiteral("new.sqlite3")); }

    // A new workspace database with a store of this desktop's identity attached to it.
    void openTarget() {
        ASSERT_TRUE(QFile::copy(templateDatabase(), targetPath()));
        targetDatabase = openDatabaseAt(targetPath());
        target = attachTrusted(*targetDatabase);
    }

    // Reinstalls the journal on the target; the projection writes one record row.
    void reconstruct(const RetainedSyncJournal& journal) {
        target->reconstructRetainedJournal(
            {}, journal,
            [](const OwnerCallContext&, SyncTransaction& handle,
               const QList<sync::ProtocolOperation>&) {
                handle.execute(QStringLiteral(
                    "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                    "VALUES ('01890a5d-ac96-7000-8000-000000000001', 'Rebuilt', 1, "
                    "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z')"));
            });
    }

    // Applies the staged operation (or its whole atomic batch) through the store's incoming
    // apply; the replica apply writes nothing here.
    static void applyStaged(SyncStore& on, const QString& operationId) {
        const ApplyResult result = on.applyIncoming(
            {}, operationId,
            [](const OwnerCallContext&, SyncTransaction&, const sync::ProtocolOperation&,
               const QList<UnitResolution>&) { return receiveCommit(); });
        ASSERT_EQ(result, ApplyResult::applied);
    }

    // The rows of a journal table as the sqlite3 command line lists them, sorted.
    static QStringList sqliteListing(const QString& file, const QString& table) {
        QProcess process;
        process.start(QStringLiteral("sqlite3"),
                      {QStringLiteral("-bail"), QStringLiteral("-readonly"), file,
                       QStringLiteral(".mode quote"), QStringLiteral("SELECT * FROM ") + table});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            ADD_FAILURE() << "sqlite3 failed on " << table.toStdString() << ": "
                          << process.readAllStandardError().toStdString();
            return {};
        }
        QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

    QList<sync::ProtocolOperation> applied;
    sync::CanonicalMap stagedBody;
    std::optional<sync::ProtocolOperation> staged;
    QTemporaryDir targetDirectory;
    std::unique_ptr<PortfolioDatabase> targetDatabase;
    std::unique_ptr<SyncStore> target;
};

}  // namespace corvel::data::testing
