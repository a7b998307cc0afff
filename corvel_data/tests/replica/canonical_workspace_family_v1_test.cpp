#include "corvel_data/replica/canonical_workspace_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/replica/canonical_replica_seed_v1.h"
#include "corvel_data/replica/shared_expense_category_writer_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/workspace_values.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace corvel::data {
namespace {

using testing::scopeId;
using testing::workspaceId;

class FamilyZoneGuard {
public:
    explicit FamilyZoneGuard(const char* zone) {
        if (const char* held = std::getenv("TZ"); held != nullptr) {
            saved_ = held;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~FamilyZoneGuard() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

class CanonicalWorkspaceFamilyV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        const auto stored = CanonicalWorkspaceFamilyV1::capture(*gateway, portfolio);
        ASSERT_TRUE(stored.has_value()) << stored.error().code.toStdString();
        ASSERT_EQ(stored->settings().settings().createdAt, stored->portfolio().createdAt());
        world.emplace(portfolio.text(), stored->portfolio().createdAt().toCanonicalText());
    }

    // Writes in a savepoint that a failure rolls back, as the replica writer's transaction does.
    static std::optional<QString> write(
        PortfolioDatabaseGateway& target, const SharedWorkspaceV1& workspace,
        const domain::DomainId& portfolioId,
        const std::function<void(SyncTransaction&)>& dependents = {}) {
        sqlite::Connection& connection = target.database().connection();
        runStatement(connection, "SAVEPOINT workspace_write");
        SyncTransaction transaction(target.database());
        try {
            CanonicalWorkspaceFamilyV1::materialize(target, transaction, portfolioId, workspace,
                                                    [&] {
                                                        if (dependents) {
                                                            dependents(transaction);
                                                        }
                                                    },
                                                    {});
        } catch (const sync::SyncFailure& failure) {
            runStatement(connection, "ROLLBACK TO workspace_write");
            runStatement(connection, "RELEASE workspace_write");
            return failure.code;
        }
        runStatement(connection, "RELEASE workspace_write");
        return std::nullopt;
    }

    QString capturedDigest(PortfolioDatabaseGateway& source) const {
        const auto captured = CanonicalWorkspaceFamilyV1::capture(source, portfolio);
        if (!captured) {
            return QStringLiteral("capture failed: ") + captured.error().code;
        }
        return captured->digest().value();
    }

    std::optional<testing::WorkspaceWorld> world;
};

TEST_F(CanonicalWorkspaceFamilyV1Test, ASeededFileWrittenFromACaptureKeepsTheDigestInEveryZone) {
    // The caller's continuation writes the other families: here the categories, one custom.
    auto categories = SharedExpenseCategoryWriterV1::capture(*gateway, portfolio).value();
    categories.append(
        SharedExpenseCategoryV1::decode({{"codec_version", "1"},
                                         {"id", workspaceId(80)},
                                         {"portfolio_id", portfolio.text()},
                                         {"origin", "custom"},
                                         {"built_in_key", sync::CanonicalValue()},
                                         {"display_name", "Snow removal"},
                                         {"display_order", "5000"},
                                         {"receipt_expectation", "optional"},
                                         {"allowed_treatments_json", "[\"operating\"]"},
                                         {"is_utility_service", true},
                                         {"created_at", "2024-02-01T00:00:00.000Z"},
                                         {"updated_at", "2024-02-01T00:00:00.000Z"},
                                         {"archived_at", sync::CanonicalValue()}})
            .value());
    const auto writeCategories = [](const QList<SharedExpenseCategoryV1>& written,
                                    PortfolioDatabaseGateway& target,
                                    const domain::DomainId& portfolioId) {
        return [&written, &target, portfolioId](SyncTransaction& transaction) {
            SharedExpenseCategoryWriterV1::materialize(target, transaction, portfolioId, written);
        };
    };
    const SharedWorkspaceV1 family = world->workspace();
    const QString digest = family.digest().value();
    ASSERT_EQ(write(*gateway, family, portfolio, writeCategories(categories, *gateway, portfolio)),
              std::nullopt);
    EXPECT_EQ(capturedDigest(*gateway), digest);
    EXPECT_EQ(query("SELECT count(*) FROM shared_building_versions"), QStringList{"2"});

    // A schema-61 file without bootstrap rows, seeded from the capture, then written.
    const auto captured = CanonicalWorkspaceFamilyV1::capture(*gateway, portfolio);
    ASSERT_TRUE(captured.has_value());
    const auto capturedCategories = SharedExpenseCategoryWriterV1::capture(*gateway, portfolio);
    ASSERT_TRUE(capturedCategories.has_value());
    ASSERT_EQ(capturedCategories->size(), 28);
    QList<SharedExpenseCategoryV1> builtIn = *capturedCategories;
    builtIn.removeIf(
        [](const SharedExpenseCategoryV1& category) { return !category.builtInKey().has_value(); });
    const auto seed =
        CanonicalReplicaSeedV1::create(builtIn, captured->portfolio(), captured->settings());
    ASSERT_TRUE(seed.has_value());
    const QString secondFile = QFileInfo(file).dir().filePath(QStringLiteral("second.sqlite3"));
    {
        PortfolioDatabase bare(sqlite::Connection::open(secondFile).value(),
                               std::make_shared<PortfolioSchemaMigration>());
        ASSERT_TRUE(bare.ensureOpen().has_value());
        seed->initialize(bare);
        bare.close();
    }
    auto second = testing::openTestWorkspace(secondFile, sqlite::Synchronous::Off);
    EXPECT_EQ(write(*second, *captured, portfolio,
                    writeCategories(*capturedCategories, *second, portfolio)),
              std::nullopt);
    EXPECT_EQ(capturedDigest(*second), digest);
    const auto contents = [](const QList<SharedExpenseCategoryV1>& held) {
        sync::CanonicalList list;
        for (const SharedExpenseCategoryV1& category : held) {
            list.append(category.content());
        }
        return list;
    };
    const auto secondCategories = SharedExpenseCategoryWriterV1::capture(*second, portfolio);
    ASSERT_TRUE(secondCategories.has_value());
    EXPECT_EQ(contents(*secondCategories), contents(*capturedCategories));
    // Written again, an equal family changes nothing.
    const QString before = dump();
    EXPECT_EQ(write(*gateway, *captured, portfolio), std::nullopt);
    EXPECT_EQ(dump(), before);
    second->dispose();

    // A zoneless stored creation instant is read as UTC wherever the device is.
    ok(db().run("PRAGMA ignore_check_constraints = 1"));
    ok(
        db().run("UPDATE portfolios SET created_at = replace(substr(created_at, 1, "
                 "length(created_at) - 1), 'T', ' ') WHERE id = ?",
                 portfolio.text()));
    ok(db().run("PRAGMA ignore_check_constraints = 0"));
    ASSERT_EQ(query("SELECT count(*) FROM portfolios WHERE created_at NOT LIKE '%Z'"),
              QStringList{"1"});
    for (const char* zone : {"UTC", "Pacific/Auckland"}) {
        FamilyZoneGuard guard(zone);
        EXPECT_EQ(capturedDigest(*gateway), digest) << zone;
    }
}

TEST_F(CanonicalWorkspaceFamilyV1Test, DependentsRunUnarchivedAndEveryFailureRollsBack) {
    std::optional<QStringList> archivedWhileDependents;
    ASSERT_EQ(write(*gateway, world->workspace(), portfolio,
                    [&](SyncTransaction& transaction) {
                        QStringList archived;
                        for (const SqlRow& row : transaction.select(
                                 QStringLiteral("SELECT archived_at FROM properties WHERE "
                                                "portfolio_id = ?"),
                                 {portfolio.text()})) {
                            archived << (row.isNull(u"archived_at") ? QStringLiteral("<null>")
                                                                    : row.text(u"archived_at"));
                        }
                        archivedWhileDependents = archived;
                    }),
              std::nullopt);
    EXPECT_EQ(archivedWhileDependents, (QStringList{"<null>", "<null>"}));
    EXPECT_EQ(query("SELECT archived_at FROM properties WHERE archived_at IS NOT NULL"),
              QStringList{"2025-03-01T00:00:00.000Z"});

    const QString before = dump();
    EXPECT_EQ(write(*gateway, world->workspace(), portfolio,
                    [](SyncTransaction& transaction) {
                        transaction.execute(
                            QStringLiteral("UPDATE portfolios SET display_name = 'Elsewhere'"));
                    }),
              QStringLiteral("workspace_materialization_mismatch"));
    EXPECT_EQ(write(*gateway, world->workspace(), scopeId(correlationText)),
              QStringLiteral("workspace_portfolio_mismatch"));
    EXPECT_EQ(dump(), before);
}

TEST_F(CanonicalWorkspaceFamilyV1Test, CaptureNeedsThePortfolioRowAndItsSettings) {
    const domain::DomainId other = scopeId("01890a5d-ac96-774b-9cce-b302099a9555");
    EXPECT_EQ(CanonicalWorkspaceFamilyV1::capture(*gateway, other).error().code,
              QStringLiteral("workspace_root_missing"));
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Bare', 0, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
                 other.text()));
    EXPECT_EQ(CanonicalWorkspaceFamilyV1::capture(*gateway, other).error().code,
              QStringLiteral("workspace_root_missing"));
}

}  // namespace
}  // namespace corvel::data
