#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/tests/sync_store/retained_journal_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

using ReconstructionTest = RetainedJournalTest;

// The newest run the status shows first (runs other than deliveries).
QString newestRun(SyncStore& on) {
    const sync::CanonicalMap status = on.syncStatus({});
    const sync::CanonicalList runs = listField(status, u"runs"_s);
    return runs.isEmpty() ? QString() : textField(*runs.front().toObject(), u"kind"_s);
}

TEST_F(ReconstructionTest, AReinstalledJournalHasEqualRowsAndTheSameNewestRun) {
    const RetainedSyncJournal journal = capture();
    EXPECT_EQ(journal.committed().size(), 2);
    ASSERT_EQ(newestRun(*store), u"repair"_s);

    openTarget();
    ASSERT_TRUE(target);
    // A peer row the new store wrote for itself is replaced by the retained ones.
    target->sql("INSERT INTO bw_sync_peers VALUES (?,0)", {sync::testing::hex('7')});
    QList<sync::ProtocolOperation> projected;
    target->reconstructRetainedJournal(
        {}, journal,
        [&](const OwnerCallContext&, SyncTransaction& handle,
            const QList<sync::ProtocolOperation>& committed) {
            projected = committed;
            handle.execute(
                u"INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                "VALUES ('01890a5d-ac96-7000-8000-000000000001', 'Rebuilt', 1, "
                "'2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z')"_s);
        });
    ASSERT_EQ(projected.size(), 2);
    EXPECT_EQ(projected.front().id(), journal.committed().front().id());

    for (const RetainedJournalTable& table : retainedJournalTables()) {
        const QStringList live = sqliteListing(path(), table.name);
        EXPECT_FALSE(live.isEmpty() && table.name != u"bw_sync_dataset" &&
                     table.name != u"bw_sync_commands" && table.name != u"bw_sync_tombstones" &&
                     table.name != u"bw_sync_checkpoint_proofs" &&
                     table.name != u"bw_sync_required_blobs" &&
                     table.name != u"bw_sync_peer_prefixes")
            << table.name.toStdString() << " should hold rows in this journal";
        EXPECT_EQ(sqliteListing(targetPath(), table.name), live) << table.name.toStdString();
    }
    EXPECT_EQ(newestRun(*target), u"repair"_s);
    EXPECT_EQ(selectRows(targetDatabase->connection(), "SELECT display_name FROM portfolios")
                  .front()
                  .text(u"display_name"),
              u"Rebuilt"_s);
    EXPECT_EQ(failureCode([&] { target->verifyRetainedJournal({}, journal); }), u"ok"_s);
    EXPECT_EQ(failureCode([&] { store->verifyRetainedJournal({}, journal); }), u"ok"_s);

    // Any later change to either journal is caught.
    store->sql("DELETE FROM bw_sync_peer_retry");
    EXPECT_EQ(failureCode([&] { store->verifyRetainedJournal({}, journal); }),
              u"retained_journal_changed"_s);
}

TEST_F(ReconstructionTest, ABodyThatWritesAJournalRowChangesNothing) {
    const RetainedSyncJournal journal = capture();
    const QString peer = sync::testing::hex('6');
    const auto addPeer = [&](SyncTransaction& handle) {
        runStatement(handle.connection(), "INSERT INTO bw_sync_peers VALUES (?,1)", {peer});
    };

    const QStringList liveBefore = dump(connection());
    EXPECT_EQ(failureCode([&] {
                  store->captureRetainedJournal(
                      {}, [&](const OwnerCallContext&, SyncTransaction& handle,
                              const RetainedSyncJournal&) { addPeer(handle); });
              }),
              u"retained_journal_changed"_s);
    EXPECT_EQ(dump(connection()), liveBefore);

    openTarget();
    ASSERT_TRUE(target);
    const QStringList targetBefore = dump(targetDatabase->connection());
    EXPECT_EQ(failureCode([&] {
                  target->reconstructRetainedJournal(
                      {}, journal,
                      [&](const OwnerCallContext&, SyncTransaction& handle,
                          const QList<sync::ProtocolOperation>&) { addPeer(handle); });
              }),
              u"retained_journal_changed"_s);
    EXPECT_EQ(dump(targetDatabase->connection()), targetBefore);

    // A failing projection rolls the reinstalled rows back too; the store can still reinstall.
    EXPECT_EQ(failureCode([&] {
                  target->reconstructRetainedJournal({}, journal,
                                                     [](const OwnerCallContext&, SyncTransaction&,
                                                        const QList<sync::ProtocolOperation>&) {
                                                         failSync("projection_refused");
                                                     });
              }),
              u"projection_refused"_s);
    EXPECT_EQ(dump(targetDatabase->connection()), targetBefore);
    EXPECT_EQ(failureCode([&] { reconstruct(journal); }), u"ok"_s);
}

TEST_F(ReconstructionTest, OnlyANewStoreOfTheSameOwnerTakesTheJournal) {
    const RetainedSyncJournal journal = capture();
    struct Case {
        const char* name;
        QByteArray setUp;
        const char* code;
    };
    const QList<Case> cases{
        {"a clock in the scope row", "UPDATE bw_sync_scope SET clock=x'00'",
         "retained_journal_requires_empty"},
        {"a continuity in the scope row", "UPDATE bw_sync_scope SET continuity=x'00'",
         "retained_journal_requires_empty"},
        {"an origin row",
         "INSERT INTO bw_sync_origins VALUES ('" + sync::testing::hex('5').toUtf8() +
             "','0','0',NULL)",
         "retained_journal_requires_empty"},
        {"a run", "INSERT INTO bw_sync_runs VALUES ('r', x'00')",
         "retained_journal_requires_empty"},
        {"another migration row", "UPDATE bw_sync_migrations SET checksum='x'",
         "journal_retention_schema_mismatch"},
        {"an extra journal index", "CREATE INDEX bw_sync_extra ON bw_sync_runs(record)",
         "journal_retention_schema_mismatch"},
        {"another device in the scope row",
         "UPDATE bw_sync_scope SET device='" + sync::testing::hex('4').toUtf8() + "'",
         "retained_journal_wrong_owner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.reset();
        targetDatabase.reset();
        QFile::remove(targetPath());
        openTarget();
        ASSERT_TRUE(target);
        runStatement(targetDatabase->connection(), c.setUp);
        const QStringList before = dump(targetDatabase->connection());
        EXPECT_EQ(failureCode([&] { reconstruct(journal); }), QString::fromLatin1(c.code));
        EXPECT_EQ(dump(targetDatabase->connection()), before);
    }

    // A journal captured on another device's store is refused before anything is read.
    const QString otherPath = targetDirectory.filePath(u"other.sqlite3"_s);
    ASSERT_TRUE(QFile::copy(templateDatabase(), otherPath));
    std::unique_ptr<PortfolioDatabase> otherDatabase = openDatabaseAt(otherPath);
    const TrustMember peer = trust->member(1);
    const QSet<QString> peers = trust->activePeers();
    // The other device's own store does not count itself among its peers.
    trust->setActivePeers({trust->member(2).key.device()});
    std::unique_ptr<SyncStore> other = SyncStore::attach(
        {}, trust, files, clock, *otherDatabase,
        SyncIdentity::create(peer.key.device(), trust->environment(), peer.origin).value());
    std::optional<RetainedSyncJournal> foreign;
    other->captureRetainedJournal(
        {}, [&](const OwnerCallContext&, SyncTransaction&, const RetainedSyncJournal& taken) {
            foreign.emplace(taken);
        });
    trust->setActivePeers(peers);
    target.reset();
    targetDatabase.reset();
    QFile::remove(targetPath());
    openTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(failureCode([&] { reconstruct(*foreign); }), u"retained_journal_wrong_owner"_s);
}

struct StagedCorruption {
    const char* name;
    const char* statement;
    // Stages sequence 4 of the origin first.
    bool stageFourth = false;
};

class StagedCorruptionTest : public RetainedJournalTest,
                             public ::testing::WithParamInterface<StagedCorruption> {};

TEST_P(StagedCorruptionTest, AnInconsistentStagedJournalIsNotCaptured) {
    const QString statement = QString::fromLatin1(GetParam().statement)
                                  .replace(u"{id}"_s, staged->id())
                                  .replace(u"{origin}"_s, originOf(1));
    if (GetParam().stageFourth) {
        store->stage({}, signedOf(1, body(1, 4, staged->id(), {}, 2003, {u"m1-4"_s})));
    }
    ASSERT_TRUE(connection().exec(statement.toUtf8()));
    const QStringList before = dump(connection());
    EXPECT_EQ(failureCode([&] { capture(); }), u"journal_corrupt"_s);
    EXPECT_EQ(dump(connection()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedCorruptionTest,
    ::testing::Values(
        StagedCorruption{"unsigned", "UPDATE bw_sync_operations SET signed=NULL WHERE id='{id}'"},
        StagedCorruption{"local", "UPDATE bw_sync_operations SET local=1 WHERE id='{id}'"},
        StagedCorruption{"sequence", "UPDATE bw_sync_operations SET seq='9' WHERE id='{id}'"},
        StagedCorruption{"counter",
                         "UPDATE bw_sync_origins SET staged='4' WHERE origin='{origin}'"},
        // Sequences 1, 2 and 4 with the counter at 3: the contiguous prefix is 2.
        StagedCorruption{"gap",
                         "DELETE FROM bw_sync_issues WHERE operation_id='{id}'; "
                         "DELETE FROM bw_sync_delivery WHERE operation_id='{id}'; "
                         "DELETE FROM bw_sync_required_blobs WHERE operation_id='{id}'; "
                         "DELETE FROM bw_sync_operations WHERE id='{id}'; "
                         "UPDATE bw_sync_origins SET staged='3' WHERE origin='{origin}'",
                         true}),
    [](const ::testing::TestParamInfo<StagedCorruption>& info) { return info.param.name; });

TEST(RetentionKeyTest, BytesAndTextKeepTheirKind) {
    const QByteArray bytes("ab\x00", 3);
    EXPECT_EQ(retentionKey(QVariant(bytes)), QByteArray(R"({"sqlite_blob":"YWIA"})"));
    EXPECT_EQ(retentionKey(QVariant(QByteArray(bytes))), retentionKey(QVariant(bytes)));
    EXPECT_NE(retentionKey(QVariant(QByteArray("ab"))), retentionKey(QVariant(u"ab"_s)));
    EXPECT_EQ(retentionKey(QVariantList{qint64(4), u"a\"b"_s, QVariant()}),
              QByteArray(R"([4,"a\"b",null])"));
    EXPECT_EQ(failureCode([] { retentionKey(QVariant(QStringList{u"x"_s})); }),
              u"invalid retained journal value"_s);
}

}  // namespace
}  // namespace corvel::data::testing
