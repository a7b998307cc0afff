#include "corvel_workflows/replica/canonical_replica_capture_v1.h"

#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_workflows/tests/replica/replica_money_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

class CanonicalReplicaCaptureV1Test : public testing::ReplicaWorkspaceTest {
protected:
    QString captureCode() {
        const auto captured =
            CanonicalReplicaCaptureV1::capture(*gateway, portfolio, availableReplicaFamiliesV1());
        return captured ? QString() : captured.error().code;
    }
};

TEST_F(CanonicalReplicaCaptureV1Test, CapturesAValidatedReplica) {
    linkStay(1, 1);
    clearHistory();
    const auto read =
        CanonicalReplicaCaptureV1::readSnapshot(*gateway, portfolio, availableReplicaFamiliesV1());
    ASSERT_TRUE(read.has_value()) << read.error().code.toStdString();
    EXPECT_FALSE(read->validated());
    const auto captured =
        CanonicalReplicaCaptureV1::capture(*gateway, portfolio, availableReplicaFamiliesV1());
    ASSERT_TRUE(captured.has_value()) << captured.error().code.toStdString();
    EXPECT_TRUE(captured->validated());
    EXPECT_EQ(captured->currentDigest().value(), read->currentDigest().value());
    const auto again =
        CanonicalReplicaCaptureV1::capture(*gateway, portfolio, availableReplicaFamiliesV1());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->currentDigest().value(), captured->currentDigest().value());
    EXPECT_EQ(CanonicalReplicaCaptureV1::tables().size(), 94);
}

TEST_F(CanonicalReplicaCaptureV1Test, RefusesWhatItCannotProve) {
    clearHistory();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    };
    const QString category = categoryId.text();
    const Case cases[] = {
        {"an expense whose category row was deleted",
         [&] {
             tamper(QStringLiteral("DELETE FROM expense_categories WHERE id = '%1'")
                        .arg(category)
                        .toUtf8());
         },
         "replica_reference_missing:expenses:category_id"},
        {"a link that saw a stay revision the stay never had", [&] { linkStay(1, 2); },
         "expense_link_source_not_observed"},
        {"an audit event, of a family this build cannot read",
         [&] {
             created({.categoryId = categoryId,
                      .target = domain::ExpenseTargetSnapshot::property(listingId)});
         },
         "replica_family_unregistered:history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rolledBack([&] {
            c.arrange();
            EXPECT_EQ(captureCode(), QString::fromLatin1(c.code));
        });
    }
    EXPECT_EQ(captureCode(), QString());
}

TEST_F(CanonicalReplicaCaptureV1Test, PortableCaptureReadsOnlyAReadOnlyBackupWithoutJournal) {
    clearHistory();
    const auto live =
        CanonicalReplicaCaptureV1::capture(*gateway, portfolio, availableReplicaFamiliesV1());
    ASSERT_TRUE(live.has_value()) << live.error().code.toStdString();
    const QString file = pathOf(QStringLiteral("backup.sqlite3"));
    ok(db().run("VACUUM INTO ?", file));
    auto backup = data::testing::openTestWorkspace(file, data::sqlite::Synchronous::Off);
    auto& connection = backup->database().connection();
    const auto portable = [&](data::PortfolioPersistenceGateway& source) {
        const auto captured = CanonicalReplicaCaptureV1::capturePortableSource(
            source, portfolio, availableReplicaFamiliesV1());
        return captured ? captured->currentDigest().value() : captured.error().code;
    };
    const QString refused = QStringLiteral("portable_source_requires_read_only_backup");
    EXPECT_EQ(portable(*gateway), refused);
    EXPECT_EQ(portable(*backup), refused);
    ok(connection.run("CREATE TABLE bw_sync_operations(id TEXT)"));
    ok(connection.run("PRAGMA query_only = ON"));
    EXPECT_EQ(portable(*backup), refused);
    ok(connection.run("PRAGMA query_only = OFF"));
    ok(connection.run("DROP TABLE bw_sync_operations"));
    ok(connection.run("PRAGMA query_only = ON"));
    EXPECT_EQ(portable(*backup), live->currentDigest().value());
    backup->dispose();
}

class CanonicalReplicaMoneyCaptureTest : public testing::ReplicaMoneyTest {};

// The reimbursement family throws a format failure for a stored row outside its form; the
// capture answers with its code like every other family's refusal.
TEST_F(CanonicalReplicaMoneyCaptureTest, AReimbursementRowOutsideItsFormIsRefused) {
    seedMoney();
    clearHistory();
    const auto captured = [&] {
        return CanonicalReplicaCaptureV1::capture(*gateway, portfolio,
                                                  availableReplicaFamiliesV1());
    };
    ASSERT_TRUE(captured().has_value()) << captured().error().code.toStdString();
    rolledBack([&] {
        tamper("UPDATE reimbursement_claims SET payload_json = '{}'");
        EXPECT_FALSE(captured().has_value());
    });
}

}  // namespace
}  // namespace corvel::workflows
