#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/replica/shared_expense_category_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_workflows/replica/replica_family_catalogue_v1.h"
#include "corvel_workflows/tests/replica/replica_workspace_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <thread>

namespace corvel::workflows {
namespace {

// The document the digest stands for, built whole: {"changes", "portfolio_id", "tables"}.
sync::CanonicalMap snapshotTestDocument(const sync::CanonicalList& changes,
                                        const QString& portfolio) {
    QStringList sorted = replicaTablesV1();
    std::sort(sorted.begin(), sorted.end());
    sync::CanonicalList tables;
    for (const auto& table : sorted) {
        tables.append(table);
    }
    return sync::CanonicalMap{{QStringLiteral("changes"), changes},
                              {QStringLiteral("portfolio_id"), portfolio},
                              {QStringLiteral("tables"), tables}};
}

class CanonicalReplicaSnapshotV1Test : public testing::ReplicaWorkspaceTest {};

TEST_F(CanonicalReplicaSnapshotV1Test, DigestIsTheDigestOfTheWholeDocument) {
    const auto replica = readReplica();
    const auto changes = replica.currentChanges();
    ASSERT_TRUE(changes.has_value()) << changes.error().code.toStdString();
    ASSERT_GT(changes->size(), 20);
    const auto document = snapshotTestDocument(*changes, portfolio.text());
    const QByteArray bytes = sync::canonicalBytes(document).value();
    const QString whole =
        base::Sha256::hexDigest(QByteArray("brimwell-sync/1/canonical_replica_current\n") + bytes);
    EXPECT_EQ(replica.currentDigest().value(), whole);
    EXPECT_EQ(replica.currentDigest().value(),
              sync::contentDigest(u"canonical_replica_current", document).value());
    EXPECT_TRUE(bytes.contains("\"tables\":[\"allocation_membership_snapshots\","));
    EXPECT_TRUE(bytes.endsWith(",\"year_archive_receipts\"]}"));

    // The changes are sorted by unit key and the bytes are theirs, one by one.
    const auto current = replica.currentBytes().value();
    ASSERT_EQ(current.size(), changes->size());
    QString previous;
    for (qsizetype i = 0; i < changes->size(); ++i) {
        EXPECT_EQ(current.at(i), sync::canonicalBytes(changes->at(i)).value());
        const QString unit =
            sync::contentDigest(
                u"unit_key",
                sync::CanonicalMap{{QStringLiteral("entity"),
                                    changes->at(i).toObject()->value(QStringLiteral("entity"))},
                                   {QStringLiteral("key"),
                                    changes->at(i).toObject()->value(QStringLiteral("key"))},
                                   {QStringLiteral("unit"),
                                    changes->at(i).toObject()->value(QStringLiteral("unit"))}})
                .value();
        EXPECT_LT(previous, unit);
        previous = unit;
    }
}

// Python's own JSON encoder, fed the changes, the portfolio and the tables, and SHA-256 of the
// prefix line and its output: an encoder that shares no code with ours.
TEST_F(CanonicalReplicaSnapshotV1Test, DigestMatchesPythonsEncoder) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const auto replica = readReplica();
    const QByteArray input =
        sync::canonicalBytes(
            snapshotTestDocument(replica.currentChanges().value(), portfolio.text()))
            .value();
    QProcess process;
    process.start(
        python, {QStringLiteral("-c"),
                 QStringLiteral("import sys, json, hashlib\n"
                                "d = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                "b = json.dumps({'changes': d['changes'], 'portfolio_id': "
                                "d['portfolio_id'], 'tables': sorted(d['tables'])}, "
                                "sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
                                "h = hashlib.sha256(b'brimwell-sync/1/canonical_replica_current\\n'"
                                " + b.encode('utf-8'))\n"
                                "print(h.hexdigest())\n")});
    process.write(input);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromLatin1(process.readAllStandardOutput().trimmed()),
              replica.currentDigest().value());
}

TEST_F(CanonicalReplicaSnapshotV1Test, DigestDependsOnContentAndPortfolioOnly) {
    const auto registry = availableReplicaFamiliesV1();
    auto families = readFamilies(registry);
    const auto replica = CanonicalReplicaSnapshotV1(portfolio, registry, families);

    auto categories =
        families.value(QStringLiteral("categories")).as<QList<data::SharedExpenseCategoryV1>>();
    ASSERT_GT(categories.size(), 1);
    std::reverse(categories.begin(), categories.end());
    families.insert(QStringLiteral("categories"), ReplicaFamilyValueV1::of(categories));
    const auto shuffled = CanonicalReplicaSnapshotV1(portfolio, registry, families);
    EXPECT_EQ(shuffled.currentDigest().value(), replica.currentDigest().value());

    const auto other = CanonicalReplicaSnapshotV1(
        data::testing::scopeId("01890a5d-ac96-774b-bcce-b302099a80c1"), registry, families);
    EXPECT_NE(other.currentDigest().value(), replica.currentDigest().value());
}

TEST_F(CanonicalReplicaSnapshotV1Test, CountsListEveryRegisteredTableOnce) {
    const auto replica = readReplica();
    const auto counts = replica.tableRecordCounts();
    ASSERT_TRUE(counts.has_value());
    ASSERT_EQ(counts->size(), replica.registry().tables().size());
    for (qsizetype i = 0; i < counts->size(); ++i) {
        EXPECT_EQ(counts->at(i).table, replica.registry().tables().at(i));
    }
    const auto count = [&](const char* table) {
        return std::find_if(counts->cbegin(), counts->cend(),
                            [&](const auto& c) { return c.table == QLatin1String(table); })
            ->records;
    };
    // Units of one record count once: the portfolio and its settings travel in several units.
    EXPECT_EQ(count("portfolios"), 1);
    EXPECT_EQ(count("portfolio_settings"), 1);
    EXPECT_EQ(count("properties"), 1);
    EXPECT_EQ(count("property_groups"), 1);
    EXPECT_EQ(count("stays"), 1);
    EXPECT_EQ(count("expense_stay_links"), 0);
    EXPECT_EQ(count("income_fee_schedules"), 0);
    EXPECT_EQ(count("expense_categories"), replica.family(QStringLiteral("categories"))
                                               .as<QList<data::SharedExpenseCategoryV1>>()
                                               .size());
    EXPECT_EQ(replicaTablesV1().size(), 94);
}

TEST_F(CanonicalReplicaSnapshotV1Test, EmptyReplicaHashesEmptyChangeList) {
    const auto none = std::make_shared<const ReplicaFamilyRegistryV1>(QList<ReplicaFamilyV1>{});
    const CanonicalReplicaSnapshotV1 empty(portfolio, none, {});
    EXPECT_TRUE(empty.tableRecordCounts().value().isEmpty());
    EXPECT_EQ(empty.currentDigest().value(),
              sync::contentDigest(u"canonical_replica_current",
                                  snapshotTestDocument({}, portfolio.text()))
                  .value());
}

TEST_F(CanonicalReplicaSnapshotV1Test, CopiesShareDerivedMembersAcrossThreads) {
    const auto replica = readReplica();
    QList<QString> digests(4);
    std::vector<std::thread> workers;
    for (qsizetype i = 0; i < digests.size(); ++i) {
        workers.emplace_back(
            [copy = replica, &digests, i] { digests[i] = copy.currentDigest().value(); });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& digest : digests) {
        EXPECT_EQ(digest, replica.currentDigest().value());
    }
}

TEST(ReplicaFamilyRegistryV1Test, RefusesWhatIsNotRegisteredByName) {
    const auto registry = availableReplicaFamiliesV1();
    EXPECT_EQ(registry->require(QStringLiteral("dashboards")).error().code,
              QStringLiteral("replica_family_unregistered:dashboards"));
    EXPECT_EQ(registry->requireTable(QStringLiteral("dashboard_definitions")).error().code,
              QStringLiteral("replica_family_unregistered:dashboards"));
    EXPECT_EQ(registry->requireTable(QStringLiteral("bw_sync_operations")).error().code,
              QStringLiteral("invalid_replica_content_identity"));
    EXPECT_TRUE(registry->requireTable(QStringLiteral("expense_stay_links")).has_value());
    ReplicaFamilyV1 misnamed = categoryReplicaFamilyV1();
    misnamed.name = QStringLiteral("dashboard");
    EXPECT_THROW(ReplicaFamilyRegistryV1({misnamed}), std::invalid_argument);
    EXPECT_THROW(ReplicaFamilyRegistryV1({categoryReplicaFamilyV1(), categoryReplicaFamilyV1()}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace corvel::workflows
