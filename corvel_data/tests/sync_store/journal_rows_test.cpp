#include "corvel_data/sync_store/journal_rows.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;
using sync::testing::AtomicBatchRecipe;
using sync::testing::OperationRecipe;

class JournalRowsTest : public sqlite::testing::SqliteTest {
protected:
    void SetUp() override {
        ok(db.setForeignKeys(true));
        // Row functions, not durability, are under test: no flush per statement.
        ok(db.exec("PRAGMA synchronous=OFF"));
        // The journal tables of a store's identity; the workspace tables are not needed here.
        createOrUpgradeSyncSchema(
            db, SyncIdentity::create(sync::testing::hex('1'), sync::testing::hex('2'),
                                     sync::testing::hex('3'))
                    .value());
    }

    QStringList sequencesWhere(const journal::AtomicRange& range) {
        QStringList sequences;
        for (const SqlRow& row : selectRows(db,
                                            "SELECT seq FROM bw_sync_operations WHERE " +
                                                range.condition + " ORDER BY length(seq),seq",
                                            range.arguments)) {
            sequences.append(row.text(u"seq"));
        }
        return sequences;
    }

    sqlite::Connection db = open();
};

// Operation `seq` of an origin with a predecessor (or none at 1).
sync::ProtocolOperation journalRowsOperation(const QString& origin, std::uint64_t seq,
                                             sync::CanonicalList changes = {}) {
    OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    if (seq > 1) {
        recipe.prev = sync::testing::hex('1');
        recipe.context = sync::testing::points({{origin, seq - 1}});
    }
    recipe.changes =
        changes.isEmpty()
            ? sync::CanonicalList{sync::testing::change(u"guest"_s, QString::number(seq))}
            : changes;
    return recipe.build();
}

sync::CanonicalMap journalRowsBlobChange(const QString& id, const QStringList& hashes) {
    sync::CanonicalMap change = sync::testing::change(u"documents"_s, id);
    sync::CanonicalList blobs;
    for (const QString& hash : hashes) {
        blobs.append(hash);
    }
    change.insert(u"blobs"_s, blobs);
    return change;
}

QList<sync::ProtocolOperation> journalRowsBatch(std::uint64_t start, int count) {
    AtomicBatchRecipe recipe;
    recipe.start = start;
    for (int i = 0; i < count; ++i) {
        recipe.parts.append(sync::CanonicalList{
            sync::testing::change(u"guest"_s, u"batch-"_s + QString::number(i))});
    }
    return recipe.build();
}

TEST_F(JournalRowsTest, InsertWritesOneRowInTheColumnOrder) {
    const sync::ProtocolOperation operation = journalRowsOperation(sync::testing::kOriginA, 1);
    const QByteArray document = sync::canonicalBytes(operation.value()).value();
    const sync::CanonicalMap signedMap = sync::testing::signedOperation(operation.value());
    const QByteArray signedDocument = sync::canonicalBytes(signedMap).value();

    const struct {
        const char* name;
        bool local;
        std::optional<sync::CanonicalMap> signedOperation;
        QByteArray signedBytes;
        QByteArray unsignedBytes;
        QString expected;  // unsigned|signed|state|local
    } cases[] = {
        {"local", true, std::nullopt, {}, {}, document + "|NULL|sign_pending|1"},
        {"incoming", false, signedMap, {}, {}, document + "|" + signedDocument + "|staged|0"},
        {"given signed bytes", false, signedMap, "given", {}, document + "|given|staged|0"},
        {"signed bytes without a map",
         false,
         std::nullopt,
         "given",
         {},
         document + "|NULL|staged|0"},
        {"given unsigned bytes", true, std::nullopt, {}, "stored", u"stored|NULL|sign_pending|1"_s},
    };
    for (const auto& c : cases) {
        ok(db.exec("DELETE FROM bw_sync_operations"));
        journal::insert(db, operation, c.local, c.signedOperation, c.signedBytes, c.unsignedBytes);
        EXPECT_EQ(
            rows(db,
                 "SELECT id,origin,seq,unsigned,signed,state,local FROM "
                 "bw_sync_operations"),
            QStringList{operation.id() + u'|' + sync::testing::kOriginA + u"|1|"_s + c.expected})
            << c.name;
    }
    // One origin and sequence holds one row.
    EXPECT_TRUE(failureCode([&] { journal::insert(db, operation, true); }).startsWith(u"sqlite: "));
}

TEST_F(JournalRowsTest, RequiredBlobsAndTheirPresence) {
    QTemporaryDir directory;
    TestBlobFiles files(directory.path());
    const QString receipt = files.put("receipt");
    QStringList both{receipt, base::Sha256::hexDigest("invoice")};
    both.sort();
    // Two changes name the receipt: one required-blob row for it.
    const sync::ProtocolOperation operation = journalRowsOperation(
        sync::testing::kOriginA, 1,
        {journalRowsBlobChange(u"d1"_s, {receipt}), journalRowsBlobChange(u"d2"_s, both)});
    journal::insert(db, operation, false);
    EXPECT_EQ(rows(db, "SELECT operation_id,hash FROM bw_sync_required_blobs ORDER BY hash"),
              QStringList({operation.id() + u'|' + both[0], operation.id() + u'|' + both[1]}));

    EXPECT_FALSE(journal::blobsReady(files, operation));
    files.put("invoice");
    EXPECT_TRUE(journal::blobsReady(files, operation));
    QFile file(files.path(receipt));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("altered");
    file.close();
    EXPECT_FALSE(journal::blobsReady(files, operation));
    EXPECT_TRUE(journal::blobsReady(files, journalRowsOperation(sync::testing::kOriginA, 2)));
}

TEST_F(JournalRowsTest, StoredBytesDecodeOnlyWhenCanonical) {
    const sync::ProtocolOperation operation = journalRowsOperation(sync::testing::kOriginB, 3);
    const QByteArray bytes = sync::canonicalBytes(operation.value()).value();
    EXPECT_EQ(journal::decodeResolutionInput(bytes).id(), operation.id());
    const QByteArray spaced = QByteArray(bytes).replace(",", ", ");
    EXPECT_EQ(failureCode([&] { (void)journal::decodeResolutionInput(spaced); }),
              u"noncanonical_json"_s);
}

TEST_F(JournalRowsTest, BatchRangeSelectsItsSequencesInNumericOrder) {
    const QList<sync::ProtocolOperation> batch = journalRowsBatch(98, 5);
    for (const sync::ProtocolOperation& member : batch) {
        journal::insert(db, member, false);
    }
    for (std::uint64_t seq : {96, 97, 103, 104, 1000}) {
        journal::insert(db, journalRowsOperation(sync::testing::kOriginA, seq), false);
    }
    for (std::uint64_t seq : {99, 100}) {
        journal::insert(db, journalRowsOperation(sync::testing::kOriginB, seq), false);
    }
    const journal::AtomicRange range = journal::atomicRange(batch[2]);
    EXPECT_EQ(range.arguments, QVariantList({sync::testing::kOriginA, qint64(2), qint64(2), u"98"_s,
                                             qint64(3), qint64(3), u"102"_s}));
    EXPECT_EQ(sequencesWhere(range), QStringList({"98", "99", "100", "101", "102"}));
    EXPECT_EQ(
        failureCode([] { journal::atomicRange(journalRowsOperation(sync::testing::kOriginA, 4)); }),
        u"expected_object"_s);
}

TEST_F(JournalRowsTest, BatchLoadsOnlyWhenComplete) {
    const QList<sync::ProtocolOperation> batch = journalRowsBatch(98, 5);
    for (qsizetype i = 0; i < 4; ++i) {
        journal::insert(db, batch[i], false);
    }
    EXPECT_FALSE(journal::atomicRows(db, batch[0]).has_value());
    journal::insert(db, batch[4], false);
    const auto loaded = journal::atomicRows(db, batch[1]);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->command.id(), batch[4].id());
    EXPECT_EQ(loaded->command.members().size(), 5);
    EXPECT_EQ(loaded->command.changesByUnit().size(), 5);
    QStringList sequences;
    for (const SqlRow& row : loaded->rows) {
        sequences.append(row.text(u"seq"));
        EXPECT_EQ(row.columns.size(), 7);
    }
    EXPECT_EQ(sequences, QStringList({"98", "99", "100", "101", "102"}));
}

TEST_F(JournalRowsTest, BatchCapacityCountsStoredUnsignedBytes) {
    const QList<sync::ProtocolOperation> batch = journalRowsBatch(1, 2);
    for (const sync::ProtocolOperation& member : batch) {
        journal::insert(db, member, false);
    }
    const qint64 limit = 2 * 16'384 + 67'108'864;
    EXPECT_EQ(limit, 67'141'632);
    // The journal of this file is kept in memory: the rows are large and nothing is at stake.
    ok(db.exec("PRAGMA journal_mode=MEMORY"));
    ok(db.run("UPDATE bw_sync_operations SET unsigned=zeroblob(?) WHERE seq='1'",
              qint64(limit / 2)));
    ok(db.run("UPDATE bw_sync_operations SET unsigned=zeroblob(?) WHERE seq='2'",
              qint64(limit - limit / 2)));
    EXPECT_EQ(failureCode([&] { journal::checkAtomicCapacity(db, batch[0]); }), u"ok"_s);
    ok(db.run("UPDATE bw_sync_operations SET unsigned=zeroblob(?) WHERE seq='2'",
              qint64(limit - limit / 2 + 1)));
    EXPECT_EQ(failureCode([&] { journal::checkAtomicCapacity(db, batch[1]); }),
              u"mutation_batch_capacity"_s);
}

TEST_F(JournalRowsTest, CommittedBytesCoalesceCompleteBatches) {
    const QList<sync::ProtocolOperation> batch = journalRowsBatch(7, 3);
    const sync::ProtocolOperation single = journalRowsOperation(sync::testing::kOriginC, 1);
    QList<QByteArray> bytes{sync::canonicalBytes(single.value()).value()};
    for (const sync::ProtocolOperation& member : batch) {
        bytes.append(sync::canonicalBytes(member.value()).value());
    }
    const QList<sync::ProtocolOperation> committed = journal::decodeCommittedCommands(bytes);
    ASSERT_EQ(committed.size(), 2);
    EXPECT_EQ(committed[0].id(), single.id());
    EXPECT_TRUE(committed[1].isCommand());
    EXPECT_EQ(committed[1].id(), batch[2].id());
    EXPECT_EQ(journal::decodeAtomicCommand(bytes.mid(1)).id(), batch[2].id());

    EXPECT_EQ(failureCode([&] { (void)journal::decodeCommittedCommands(bytes.mid(0, 3)); }),
              u"mutation_batch_incomplete"_s);
}

}  // namespace
}  // namespace corvel::data::testing
