#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/owner/canonical_schema_fingerprint.h"
#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/sync_store/attached_sync_store.h"
#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/sync_store/workspace_sync_store_attacher.h"
#include "corvel_data/tests/owner/owner_fixture.h"
#include "corvel_data/tests/sync_store/test_proof_signer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvel::data {
namespace {

using namespace Qt::Literals::StringLiterals;
using Gateway = PortfolioDatabaseGateway;
using testing::failureOf;

// The workspace's real journal attacher, remembering the store it attached last so that a test
// can stage what a peer sent.
class JournalAttacher final : public SyncStoreAttacher {
public:
    explicit JournalAttacher(std::shared_ptr<WorkspaceSyncStoreAttacher> inner)
        : inner_(std::move(inner)) {}

    std::unique_ptr<OwnedSyncStore> attach(PortfolioDatabase& database) const override {
        std::unique_ptr<OwnedSyncStore> store = inner_->attach(database);
        last = dynamic_cast<AttachedSyncStore*>(store.get());
        return store;
    }
    std::expected<QSet<QString>, CaptureSchemaError> verifySyncExtensionSchema(
        sqlite::Connection& connection) const override {
        return inner_->verifySyncExtensionSchema(connection);
    }

    mutable std::atomic<AttachedSyncStore*> last{nullptr};

private:
    std::shared_ptr<WorkspaceSyncStoreAttacher> inner_;
};

class OwnerJournalTest : public testing::OwnerTest {
protected:
    void SetUp() override {
        const testing::TrustMember desktop = trust->member(0);
        journal = std::make_shared<JournalAttacher>(std::make_shared<WorkspaceSyncStoreAttacher>(
            SyncIdentity::create(desktop.key.device(), trust->environment(), desktop.origin)
                .value(),
            trust, std::make_shared<testing::TestOriginClock>(trust, 0),
            std::make_shared<testing::TestBlobFiles>(root() + u"/blobs"_s),
            std::make_shared<testing::TestProofSigner>(trust)));
        owner = openJournal(true);
        ASSERT_TRUE(owner);
    }

    DesktopDatabaseOwner::Pointer openJournal(bool create = false) {
        DatabaseOwnerOpenOptions options;
        options.createIfMissing = create;
        auto opened =
            DesktopDatabaseOwner::open(workspace(), std::make_shared<domain::DomainIdGenerator>(),
                                       DatabaseSyncBinding{journal}, options);
        const QString outcome = failureOf(opened);
        EXPECT_EQ(outcome, u"ok"_s);
        return outcome == u"ok"_s ? opened.result() : nullptr;
    }

    // A save writing one inactive portfolio row, its change and the projection after it.
    static DesktopDatabaseOwner::CommitCapture addingPortfolio(QString id, int* runs = nullptr) {
        return [id = std::move(id), runs](const OwnerCallContext&, Gateway& gateway,
                                          SyncTransaction&) {
            if (runs != nullptr) {
                ++*runs;
            }
            auto added = gateway.database().connection().run(
                "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
                "archived_at) VALUES (?, 'Saved', 0, '2026-01-01T00:00:00.000Z', "
                "'2026-01-01T00:00:00.000Z', NULL)",
                id);
            if (!added) {
                throw std::runtime_error(added.error().toString().toStdString());
            }
            return MutationCommit{
                {sync::testing::change(u"portfolio"_s, id)},
                ProjectionCommit{u"canonical_replica_v1"_s, sync::testing::hex('d'), std::nullopt}};
        };
    }

    // The rows the sqlite3 tool prints for the workspace file.
    QStringList rows(const QString& sql) {
        QProcess process;
        process.start(u"sqlite3"_s, {database(), sql});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    std::shared_ptr<testing::TestTrustAuthority> trust =
        std::make_shared<testing::TestTrustAuthority>();
    std::shared_ptr<JournalAttacher> journal;
    DesktopDatabaseOwner::Pointer owner;
};

TEST_F(OwnerJournalTest, ASaveThroughTheOwnerIsJournalledAndTheWorkspaceKeepsItsFingerprint) {
    int changes = 0;
    auto subscription = owner->onChange([&] { ++changes; });
    const QString mutation = base::Sha256::hexDigest("mutation 1");
    const sync::CanonicalMap metadata{{u"workflow"_s, u"portfolio_rows"_s}};
    const QString portfolio = u"01920000-0000-7000-8000-0000000000e1"_s;
    int runs = 0;
    auto committed = owner->commit({}, mutation, metadata, addingPortfolio(portfolio, &runs));
    ASSERT_EQ(failureOf(committed), u"ok"_s);
    const QString id = committed.result();
    EXPECT_EQ(changes, 1);

    auto seen = owner->readSyncView<QStringList>(
        {}, [](const OwnerCallContext&, Gateway&, SyncTransaction&, const JournalView& view) {
            QStringList ids;
            for (const sync::ProtocolOperation& operation : view.committed) {
                ids << operation.id();
            }
            return ids;
        });
    EXPECT_EQ(seen.result(), QStringList{id});
    ASSERT_EQ(failureOf(owner->close({})), u"ok"_s);

    EXPECT_EQ(rows(u"SELECT id FROM portfolios WHERE is_active=0"_s), QStringList{portfolio});
    EXPECT_EQ(rows(u"SELECT operation_id FROM bw_sync_commands"_s), QStringList{id});
    EXPECT_EQ(rows(u"SELECT state FROM bw_sync_operations"_s), QStringList{u"sign_pending"_s});
    {
        auto connection = sqlite::Connection::open(database(), {});
        ASSERT_TRUE(connection.has_value());
        const auto fingerprint =
            canonicalSchemaFingerprint(*connection, [&](sqlite::Connection& checked) {
                return journal->verifySyncExtensionSchema(checked);
            });
        ASSERT_TRUE(fingerprint.has_value());
        EXPECT_EQ(*fingerprint, QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
    }

    // Opened again (the open proves the fingerprint), the journal still knows the mutation.
    owner = openJournal();
    ASSERT_TRUE(owner);
    auto repeated = owner->commit(
        {}, mutation, metadata, addingPortfolio(u"01920000-0000-7000-8000-0000000000e2"_s, &runs));
    EXPECT_EQ(repeated.result(), id);
    EXPECT_EQ(runs, 1);
}

TEST_F(OwnerJournalTest, AnOperationStagedFromAPeerIsAppliedThroughTheOwner) {
    AttachedSyncStore* attached = journal->last.load();
    ASSERT_NE(attached, nullptr);
    SyncStore& store = attached->store();
    const sync::CanonicalMap proof = trust->clockProof(1, 0, 1000, u"anchored"_s);
    store.retainClockProof({}, proof);
    const QString portfolio = u"01920000-0000-7000-8000-0000000000f1"_s;
    sync::testing::OperationRecipe recipe = trust->recipe(1);
    recipe.clock = testing::clockUnder(proof, 1500);
    recipe.changes = {sync::testing::change(u"portfolio"_s, portfolio)};
    const QString id = store.stage({}, trust->sign(1, recipe.body()));

    int changes = 0;
    auto subscription = owner->onChange([&] { ++changes; });
    const DesktopDatabaseOwner::IncomingApply apply =
        [&](const OwnerCallContext&, Gateway& gateway, SyncTransaction&,
            const sync::ProtocolOperation& operation, const QList<UnitResolution>& resolutions) {
            if (operation.id() != id || resolutions.size() != 1) {
                throw std::runtime_error("not the staged operation");
            }
            auto added = gateway.database().connection().run(
                "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
                "archived_at) VALUES (?, 'Received', 0, '2026-01-01T00:00:00.000Z', "
                "'2026-01-01T00:00:00.000Z', NULL)",
                portfolio);
            if (!added) {
                throw std::runtime_error(added.error().toString().toStdString());
            }
            return ProjectionCommit{u"canonical_replica_receive_v1"_s, sync::testing::hex('c'),
                                    std::nullopt};
        };
    auto applied = owner->apply({}, id, apply);
    ASSERT_EQ(failureOf(applied), u"ok"_s);
    EXPECT_EQ(applied.result(), ApplyResult::applied);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(owner->apply({}, id, apply).result(), ApplyResult::duplicate);
    ASSERT_EQ(failureOf(owner->close({})), u"ok"_s);

    EXPECT_EQ(rows(u"SELECT display_name FROM portfolios WHERE id='%1'"_s.arg(portfolio)),
              QStringList{u"Received"_s});
    EXPECT_EQ(rows(u"SELECT state FROM bw_sync_operations"_s), QStringList{u"applied"_s});
}

TEST_F(OwnerJournalTest, AJournalTableThatDriftedFailsTheOpen) {
    ASSERT_EQ(failureOf(owner->close({})), u"ok"_s);
    owner.reset();
    {
        auto connection = sqlite::Connection::open(database(), {});
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(connection->exec("CREATE TABLE bw_sync_extra (id TEXT)"));
    }
    auto opened = DesktopDatabaseOwner::open(
        workspace(), std::make_shared<domain::DomainIdGenerator>(), DatabaseSyncBinding{journal});
    EXPECT_EQ(failureOf(opened), u"sync_schema_drift"_s);
}

}  // namespace
}  // namespace corvel::data
