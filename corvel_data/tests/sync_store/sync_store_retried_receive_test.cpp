#include "corvel_data/sync_store/retained_sync_receive.h"
#include "corvel_data/tests/sync_store/retained_journal_fixture.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

// The live journal retained, reinstalled on a new database and the staged operation applied
// there.
class RetriedReceiveTest : public RetainedJournalTest {
protected:
    void SetUp() override {
        RetainedJournalTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        journal.emplace(capture());
        openTarget();
        ASSERT_TRUE(target);
        reconstruct(*journal);
        applyStaged(*target, staged->id());
    }

    QString extension(const QString& operationId) {
        return failureCode([&] { target->captureAppliedExtension({}, *journal, operationId); });
    }

    // Rows of a database file through a read-only connection of its own.
    static RetainedSyncReceive::Query reader(const QString& file) {
        return [file](const QString& sql) {
            sqlite::OpenOptions options;
            options.mode = sqlite::OpenMode::ReadOnly;
            auto connection = sqlite::Connection::open(file, options);
            if (!connection) {
                throw std::runtime_error("cannot open the file");
            }
            return selectRows(*connection, sql.toUtf8());
        };
    }

    std::optional<RetainedSyncJournal> journal;
};

TEST_F(RetriedReceiveTest, TheApplicationOfTheOperationIsTheExtension) {
    std::optional<RetainedSyncReceive> receive;
    ASSERT_EQ(failureCode([&] {
                  receive.emplace(target->captureAppliedExtension({}, *journal, staged->id()));
              }),
              u"ok"_s);
    EXPECT_EQ(receive->operationId(), staged->id());
    EXPECT_EQ(receive->received().committed().size(), 3);
    // The issue of the applied operation is gone, the other one stays.
    EXPECT_EQ(receive->received().tableRows(u"bw_sync_issues"),
              (QList<QVariantList>{{applied.front().id(), u"noted"_s}}));

    EXPECT_EQ(failureCode([&] { receive->verifyFiles(reader(targetPath()), reader(path())); }),
              u"ok"_s);
    // The files swapped: neither holds the journal it is checked against.
    EXPECT_EQ(failureCode([&] { receive->verifyFiles(reader(path()), reader(targetPath())); }),
              u"retained_receive_journal_changed"_s);
    // An extra journal index on the candidate.
    runStatement(targetDatabase->connection(), "CREATE INDEX bw_sync_extra ON bw_sync_runs(id)");
    EXPECT_EQ(failureCode([&] { receive->verifyFiles(reader(targetPath()), reader(path())); }),
              u"retained_receive_schema_changed"_s);
}

TEST_F(RetriedReceiveTest, OnlyAStagedRemoteOperationCanBeTheExtension) {
    EXPECT_EQ(extension(applied.front().id()), u"retained_receive_invalid_extension"_s);
    EXPECT_EQ(extension(sync::testing::hex('3')), u"retained_receive_invalid_extension"_s);
}

TEST_F(RetriedReceiveTest, AnythingBeyondTheApplicationIsRefused) {
    const QString peer = trust->member(2).key.device();
    const QString id = staged->id();
    const QString noted = applied.front().id();
    const QVariantList unit =
        selectRows(targetDatabase->connection(),
                   "SELECT unit,frontier FROM bw_sync_units WHERE operation_id=?", {id})
            .front()
            .values;
    struct Case {
        const char* name;
        QByteArray change;
        QByteArray undo;
        QVariantList arguments;
    };
    const QList<Case> cases{
        {"a delivery row added with attempts 1",
         "UPDATE bw_sync_delivery SET attempts=1 WHERE peer=? AND operation_id=?",
         "UPDATE bw_sync_delivery SET attempts=0 WHERE peer=? AND operation_id=?",
         {peer, id}},
        {"a new peer",
         "INSERT INTO bw_sync_peers VALUES (?,1)",
         "DELETE FROM bw_sync_peers WHERE device=?",
         {sync::testing::hex('8')}},
        {"a new run",
         "INSERT INTO bw_sync_runs VALUES (?,x'00')",
         "DELETE FROM bw_sync_runs WHERE id=?",
         {u"run-new"_s}},
        {"a new clock proof",
         "INSERT INTO bw_sync_clock_proofs VALUES (?,x'00')",
         "DELETE FROM bw_sync_clock_proofs WHERE id=?",
         {sync::testing::hex('9')}},
        {"a new transfer",
         "INSERT INTO bw_sync_transfers VALUES (?,'h','receive','1',x'00')",
         "DELETE FROM bw_sync_transfers WHERE peer=? AND hash='h'",
         {peer}},
        {"another operation's issue removed",
         "DELETE FROM bw_sync_issues WHERE operation_id=?",
         "INSERT INTO bw_sync_issues VALUES (?,'noted')",
         {noted}},
        {"a revision of the operation removed",
         "UPDATE bw_sync_revisions SET unit=unit||'-moved' WHERE operation_id=?",
         "UPDATE bw_sync_revisions SET unit=substr(unit,1,length(unit)-6) WHERE operation_id=?",
         {id}},
        {"a second receipt of the operation",
         "INSERT INTO bw_sync_resolutions VALUES ('x',?,x'00')",
         "DELETE FROM bw_sync_resolutions WHERE id='x' AND operation_id=?",
         {id}},
        {"its unit's frontier altered",
         "UPDATE bw_sync_units SET frontier=x'5b5d' WHERE unit=?1 AND ?2 IS NOT NULL",
         "UPDATE bw_sync_units SET frontier=?2 WHERE unit=?1",
         {unit.at(0), unit.at(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->transaction({},
                            [&](const OwnerCallContext&) { target->sql(c.change, c.arguments); });
        EXPECT_EQ(extension(id), u"retained_receive_invalid_extension"_s);
        target->transaction({}, [&](const OwnerCallContext&) { target->sql(c.undo, c.arguments); });
        EXPECT_EQ(extension(id), u"ok"_s);
    }
}

using RetriedBatchTest = RetainedJournalTest;

TEST_F(RetriedBatchTest, AnAppliedAtomicBatchIsOneExtension) {
    // Sequence 3 applied live; a batch of three staged after it, its middle one a delete.
    applyStaged(*store, staged->id());
    const QList<sync::CanonicalList> parts{
        {sync::testing::change(u"listing"_s, u"b1"_s)},
        {sync::testing::change(u"listing"_s, u"m1-1"_s, u"record"_s, u"delete"_s)},
        {sync::testing::change(u"listing"_s, u"b3"_s)}};
    const QString digest =
        sync::testing::partsDigest(parts, "atomic_mutation_part", "atomic_mutation");
    const sync::CanonicalMap editClock = clockUnder(proofOf(1), 2010);
    QList<sync::ProtocolOperation> members;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        sync::testing::OperationRecipe recipe = trust->recipe(1);
        recipe.seq = std::uint64_t(4 + i);
        recipe.prev = members.isEmpty() ? staged->id() : members.back().id();
        recipe.context = journalPoints({{recipe.origin, recipe.seq - 1}});
        recipe.clock = clockUnder(proofOf(1), 2010 + std::uint64_t(i));
        recipe.changes = parts.at(i);
        recipe.mutationBatch = sync::CanonicalMap{{u"digest"_s, digest},
                                                  {u"index"_s, QString::number(i + 1)},
                                                  {u"count"_s, u"3"_s},
                                                  {u"start"_s, u"4"_s},
                                                  {u"edit_clock"_s, editClock}};
        members.append(operationOf(recipe.body()));
        store->stage({}, signedOf(1, recipe.body()));
    }
    const RetainedSyncJournal journal = capture();
    openTarget();
    ASSERT_TRUE(target);
    reconstruct(journal);

    applyStaged(*target, members.at(1).id());
    std::optional<RetainedSyncReceive> receive;
    ASSERT_EQ(failureCode([&] {
                  receive.emplace(target->captureAppliedExtension({}, journal, members.at(1).id()));
              }),
              u"ok"_s);
    const auto added = [&](const char* table) {
        return receive->received().tableRows(QString::fromLatin1(table)).size() -
               journal.tableRows(QString::fromLatin1(table)).size();
    };
    EXPECT_EQ(added("bw_sync_resolutions"), 3);
    EXPECT_EQ(added("bw_sync_revisions"), 3);
    EXPECT_EQ(added("bw_sync_tombstones"), 1);
    EXPECT_EQ(receive->received().tableRows(u"bw_sync_origins").size(),
              journal.tableRows(u"bw_sync_origins").size());
}

}  // namespace
}  // namespace corvel::data::testing
