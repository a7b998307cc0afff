#include "corvel_workflows/replica/canonical_replica_writer_v1.h"

#include "corvel_data/replica/canonical_replica_seed_v1.h"
#include "corvel_data/replica/shared_mortgages_v1.h"
#include "corvel_data/replica/shared_workspace_v1.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_workflows/replica/canonical_replica_capture_v1.h"
#include "corvel_workflows/replica/canonical_replica_decoding_v1.h"
#include "corvel_workflows/tests/replica/replica_money_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace corvel::workflows {
namespace {

class CanonicalReplicaWriterV1Test : public testing::ReplicaMoneyTest {
protected:
    void SetUp() override {
        ReplicaMoneyTest::SetUp();
        linkStay(1, 1);
        seedMoney();
        clearHistory();
        captureSource();
        targetFile = pathOf(QStringLiteral("target.sqlite3"));
        seedTarget();
        target = data::testing::openTestWorkspace(targetFile, data::sqlite::Synchronous::Off);
    }

    void TearDown() override {
        if (target) {
            target->dispose();
        }
        ReplicaWorkspaceTest::TearDown();
    }

    void captureSource() {
        auto captured =
            CanonicalReplicaCaptureV1::capture(*gateway, portfolio, availableReplicaFamiliesV1());
        ASSERT_TRUE(captured.has_value()) << captured.error().code.toStdString();
        source.emplace(std::move(*captured));
    }

    // A new file holding only what a workspace built from the source replica starts from.
    void seedTarget() {
        const auto& workspace =
            source->family(QStringLiteral("workspace")).as<data::SharedWorkspaceV1>();
        const auto seed = data::CanonicalReplicaSeedV1::create(
            source->family(QStringLiteral("categories")).as<QList<data::SharedExpenseCategoryV1>>(),
            workspace.portfolio(), workspace.settings());
        ASSERT_TRUE(seed.has_value()) << seed.error().code.toStdString();
        data::PortfolioDatabase database(data::testing::openDesktopConnection(targetFile),
                                         std::make_shared<data::PortfolioSchemaMigration>());
        ASSERT_TRUE(database.ensureOpen().has_value());
        seed->initialize(database);
        database.close();
    }

    // Writes the replica in one transaction of the target: committed with the recaptured
    // replica's digest, or rolled back with the refusal's code.
    using Written = std::expected<QString, QString>;
    Written written(const CanonicalReplicaSnapshotV1& replica,
                    const CanonicalReplicaRemovalsV1& removals = {}) {
        auto& connection = target->database().connection();
        ok(connection.run("BEGIN IMMEDIATE"));
        data::SyncTransaction transaction(target->database());
        try {
            const auto result =
                CanonicalReplicaWriterV1::materialize(*target, transaction, replica, removals);
            transaction.close();
            ok(connection.run("COMMIT"));
            return result.currentDigest().value();
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(connection.run("ROLLBACK"));
            return std::unexpected(failure.code);
        }
    }

    QString targetDump() const {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {targetFile, QStringLiteral(".dump")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("sqlite3 .dump failed");
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    std::optional<CanonicalReplicaSnapshotV1> source;
    QString targetFile;
    std::unique_ptr<data::PortfolioDatabaseGateway> target;
};

TEST_F(CanonicalReplicaWriterV1Test, WritesAReplicaThatCapturesBackTheSame) {
    // Every money family written took part.
    QHash<QString, std::int64_t> counts;
    const auto tableCounts = source->tableRecordCounts();
    for (const auto& count : tableCounts.value()) {
        counts.insert(count.table, count.records);
    }
    for (const char* table :
         {"import_batches", "import_listing_mappings", "import_rows", "import_record_links",
          "reimbursement_claims", "reimbursement_claim_versions", "reimbursement_operations",
          "reimbursement_year_end_checks", "local_metric_targets", "income_fee_preferences",
          "stays", "expense_stay_links"}) {
        EXPECT_GT(counts.value(QString::fromLatin1(table)), 0) << table;
    }
    const auto digest = written(*source);
    ASSERT_TRUE(digest.has_value()) << digest.error().toStdString();
    EXPECT_EQ(*digest, source->currentDigest().value());
    const auto again =
        CanonicalReplicaCaptureV1::capture(*target, portfolio, availableReplicaFamiliesV1());
    ASSERT_TRUE(again.has_value()) << again.error().code.toStdString();
    EXPECT_EQ(again->currentDigest().value(), source->currentDigest().value());
    // Written again over itself, nothing changes.
    EXPECT_EQ(written(*source), Written(*digest));
}

TEST_F(CanonicalReplicaWriterV1Test, DroppingAGroupNeedsItsRemovalAndLeavesNothingBehind) {
    ASSERT_TRUE(written(*source).has_value());
    // The source's current form without the group and its metadata.
    sync::CanonicalList kept;
    const auto changes = source->currentChanges();
    for (const auto& change : changes.value()) {
        const auto& map = *change.toObject();
        const auto* key = replicaObjectV1(map, QStringLiteral("key"));
        const bool ofGroup =
            std::any_of(key->members().cbegin(), key->members().cend(), [&](const auto& member) {
                return member.second == sync::CanonicalValue(groupId.text());
            });
        if (!ofGroup) {
            kept.append(change);
        }
    }
    const auto withoutGroup =
        CanonicalReplicaDecodingV1::decodeCurrent(availableReplicaFamiliesV1(), portfolio, kept);
    ASSERT_TRUE(withoutGroup.has_value()) << withoutGroup.error().code.toStdString();
    const QString before = targetDump();
    const Written refused = std::unexpected(QStringLiteral("scope_removal_requires_tombstone"));
    EXPECT_EQ(written(*withoutGroup), refused);
    EXPECT_EQ(targetDump(), before);
}

TEST_F(CanonicalReplicaWriterV1Test, AnIncomeDefaultGoesOnlyWithItsRemoval) {
    ASSERT_TRUE(written(*source).has_value());
    sync::CanonicalList kept;
    const auto changes = source->currentChanges();
    for (const auto& change : changes.value()) {
        if (*replicaTextV1(*change.toObject(), QStringLiteral("entity")) !=
            u"income_fee_preferences") {
            kept.append(change);
        }
    }
    ASSERT_EQ(kept.size(), changes->size() - 1);
    const auto withoutDefault =
        CanonicalReplicaDecodingV1::decodeCurrent(availableReplicaFamiliesV1(), portfolio, kept);
    ASSERT_TRUE(withoutDefault.has_value()) << withoutDefault.error().code.toStdString();
    const auto& defaults =
        source->family(QStringLiteral("incomeDefaults")).as<QList<data::SharedIncomeDefaultV1>>();
    const auto removals = CanonicalReplicaRemovalsV1().with(
        QStringLiteral("incomeDefaults"),
        QList<data::IncomeDefaultRemovalV1>{data::IncomeDefaultRemovalV1{defaults.front()}});

    EXPECT_EQ(
        written(*withoutDefault),
        Written(std::unexpected(QStringLiteral("income_default_removal_requires_tombstone"))));
    EXPECT_EQ(written(*withoutDefault, removals), Written(withoutDefault->currentDigest().value()));
}

TEST_F(CanonicalReplicaWriterV1Test, WritesMortgagesThatCaptureBackTheSame) {
    seedMortgages();
    captureSource();
    const auto digest = written(*source);
    ASSERT_TRUE(digest.has_value()) << digest.error().toStdString();
    EXPECT_EQ(*digest, source->currentDigest().value());
    EXPECT_EQ(written(*source), Written(*digest));
}

TEST_F(CanonicalReplicaWriterV1Test, AMortgagePreferenceGoesOnlyWithItsRemoval) {
    seedMortgages();
    captureSource();
    ASSERT_TRUE(written(*source).has_value());
    sync::CanonicalList kept;
    const auto changes = source->currentChanges();
    for (const auto& change : changes.value()) {
        if (*replicaTextV1(*change.toObject(), QStringLiteral("entity")) !=
            u"mortgage_property_preferences") {
            kept.append(change);
        }
    }
    ASSERT_EQ(kept.size(), changes->size() - 1);
    const auto withoutPreference =
        CanonicalReplicaDecodingV1::decodeCurrent(availableReplicaFamiliesV1(), portfolio, kept);
    ASSERT_TRUE(withoutPreference.has_value()) << withoutPreference.error().code.toStdString();
    const auto& mortgages =
        source->family(QStringLiteral("mortgages")).as<data::SharedMortgagesV1>();
    const auto removals = CanonicalReplicaRemovalsV1().with(
        QStringLiteral("mortgages"), withoutPreference->family(QStringLiteral("mortgages"))
                                         .as<data::SharedMortgagesV1>()
                                         .preferenceRemovalsSince(mortgages));
    ASSERT_EQ(removals.of(QStringLiteral("mortgages"))
                  .as<QList<data::MortgagePreferenceRemovalV1>>()
                  .size(),
              1);

    EXPECT_EQ(written(*withoutPreference),
              Written(std::unexpected(QStringLiteral("mortgage_history_omitted"))));
    EXPECT_EQ(written(*withoutPreference, removals),
              Written(withoutPreference->currentDigest().value()));
}

TEST_F(CanonicalReplicaWriterV1Test, RefusesWhatItMayNotWrite) {
    auto& connection = target->database().connection();
    ok(connection.run("BEGIN IMMEDIATE"));
    data::SyncTransaction transaction(target->database());
    const auto code = [&](const CanonicalReplicaRemovalsV1& removals,
                          data::PortfolioPersistenceGateway& gateway) {
        try {
            CanonicalReplicaWriterV1::materialize(gateway, transaction, *source, removals);
        } catch (const sync::SyncFailure& failure) {
            return failure.code;
        }
        return QString();
    };
    const auto dashboards = CanonicalReplicaRemovalsV1().with(QStringLiteral("dashboards"), 0);
    EXPECT_EQ(code(dashboards, *target), QStringLiteral("replica_family_unregistered:dashboards"));
    EXPECT_EQ(code({}, *gateway), QStringLiteral("wrong_projection_owner"));
    transaction.close();
    EXPECT_EQ(code({}, *target), QStringLiteral("transaction_ended"));
    ok(connection.run("ROLLBACK"));
}

}  // namespace
}  // namespace corvel::workflows
