#include "corvel_data/snapshot/portfolio_snapshot_projection.h"

#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/tests/migrations/workspace_fixture.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"
#include "corvel_data/tests/workspace_rows.h"
#include "test_support/qt_test_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::insertRow;

constexpr char kPortfolio[] = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr char kOtherPortfolio[] = "01890a5d-ac96-774b-bcce-b302099a8058";
constexpr char kNow[] = "2025-03-01T14:05:09.000Z";

QString rowId(int n) {
    return QStringLiteral("01890a5d-ac96-7%1-8000-000000000000").arg(n, 3, 10, QLatin1Char('0'));
}

// Passes every row through unchanged, or drops one column of one table when asked to.
class PassThroughPolicy final : public PortfolioSnapshotRowPolicy {
public:
    QString dropColumnOf;
    QString refuseTable;

    std::expected<base::JsonObject, SnapshotFormatError> project(
        const QString& table, const base::JsonObject& row) const override {
        base::JsonObject projected = row;
        if (table == dropColumnOf) {
            projected.remove(projected.keys().last());
        }
        return projected;
    }
    std::expected<void, SnapshotFormatError> requireAlreadyMinimized(
        const QString& table, const base::JsonObject&) const override {
        if (table == refuseTable) {
            return std::unexpected(
                SnapshotFormatError{QStringLiteral("backup_retained_row_not_minimized")});
        }
        return {};
    }
};

// Relationship checks whose outcome each test chooses.
class ChosenChecks final : public PortfolioSnapshotDomainChecks {
public:
    std::optional<SnapshotCheckError> mortgage;
    std::optional<SnapshotCheckError> platformAnnual;
    std::optional<SnapshotCheckError> buildingProofs;
    mutable QStringList ran;

    std::expected<void, SnapshotCheckError> requireMortgageSnapshotIntegrity(
        sqlite::Connection&) const override {
        return outcome(QStringLiteral("mortgage"), mortgage);
    }
    std::expected<void, SnapshotCheckError> requirePlatformAnnualSnapshotIntegrity(
        sqlite::Connection&) const override {
        return outcome(QStringLiteral("platform_annual"), platformAnnual);
    }
    std::expected<void, SnapshotCheckError> verifyBuildingRentalUseProofs(
        sqlite::Connection&) const override {
        return outcome(QStringLiteral("building_proofs"), buildingProofs);
    }

private:
    std::expected<void, SnapshotCheckError> outcome(
        const QString& name, const std::optional<SnapshotCheckError>& error) const {
        ran << name;
        if (error) {
            return std::unexpected(*error);
        }
        return {};
    }
};

class SnapshotProjection : public sqlite::testing::SqliteTest {
protected:
    sqlite::Connection source = testing::createWorkspace(pathOf(QStringLiteral("source.sqlite3")));
    std::shared_ptr<PassThroughPolicy> policy = std::make_shared<PassThroughPolicy>();
    std::shared_ptr<ChosenChecks> checks = std::make_shared<ChosenChecks>();
    QSet<QString> tables;

    void SetUp() override {
        tables = tableNames(source);
        insertRow(source, "portfolios",
                  {{"id", kPortfolio},
                   {"display_name", "Main"},
                   {"is_active", 1},
                   {"created_at", kNow},
                   {"updated_at", kNow}});
    }

    static QSet<QString> tableNames(sqlite::Connection& connection) {
        QSet<QString> names;
        for (const QString& name :
             rows(connection,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                  "LIKE 'sqlite_%'")) {
            names.insert(name);
        }
        return names;
    }

    PortfolioSnapshotProjection projection() {
        return PortfolioSnapshotProjection(source, tables, policy, checks);
    }

    void auditEvents(int count) {
        for (int i = 0; i < count; ++i) {
            insertRow(source, "audit_events",
                      {{"id", rowId(100 + i)},
                       {"portfolio_id", kPortfolio},
                       {"occurred_at", kNow},
                       {"actor_kind", "user"},
                       {"action_kind", "settingsUpdated"},
                       {"entity_type", "portfolio"},
                       {"entity_id", kPortfolio},
                       {"correlation_id", rowId(99)},
                       {"metadata_json", "{}"}});
        }
    }

    QStringList leftovers() const {
        QStringList names = QDir(pathOf(QString())).entryList(QDir::Files);
        names.removeAll(QStringLiteral("source.sqlite3"));
        return names;
    }
};

TEST_F(SnapshotProjection, UnchangedSourceGivesTheSameRevisionAndChangesShowInIt) {
    auditEvents(129);
    QStringList auditOrder;
    const auto listener = [&auditOrder](const QString& table, const base::JsonObject& row) {
        if (table == u"audit_events") {
            auditOrder << *row.find(QStringLiteral("id"))->toString();
        }
    };
    auto first = projection().capture(pathOf(QStringLiteral("first.sqlite3")), {}, listener);
    ASSERT_TRUE(first.has_value()) << first.error().code().toStdString();
    auto second = projection().capture(pathOf(QStringLiteral("second.sqlite3")));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->revision, second->revision);
    EXPECT_EQ(first->tableCounts, second->tableCounts);
    EXPECT_EQ(first->tableCounts.size(), tables.size());
    EXPECT_EQ(first->tableCounts.value(QStringLiteral("audit_events")), 129);
    EXPECT_EQ(first->tableCounts.value(QStringLiteral("portfolios")), 1);
    EXPECT_EQ(first->databaseSchemaFingerprint,
              QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
    EXPECT_EQ(first->databaseSchemaVersion, 61);
    EXPECT_EQ(projection().readCurrentRevision().value(), first->revision);

    // 129 rows: a full page and one more, continued after the 128th key, in key order.
    QStringList sorted = auditOrder;
    sorted.sort();
    EXPECT_EQ(auditOrder.size(), 129);
    EXPECT_EQ(auditOrder, sorted);

    sqlite::Connection copy = testing::openFile(pathOf(QStringLiteral("first.sqlite3")));
    EXPECT_EQ(copy.userVersion().value(), 61);
    EXPECT_EQ(capturePortfolioSchemaSnapshot(copy)->fingerprint(),
              QString::fromLatin1(reviewedPortfolioSchemaFingerprint));
    EXPECT_EQ(rows(copy, "SELECT count(*) FROM audit_events"), QStringList{"129"});
    copy.close();

    ok(source.exec("UPDATE portfolios SET display_name = 'Main.'"));
    EXPECT_NE(projection().readCurrentRevision().value(), first->revision);
}

TEST_F(SnapshotProjection, CompositeKeysContinueWithARowValueComparison) {
    for (int i = 0; i < 40; ++i) {
        insertRow(source, "expense_categories",
                  {{"id", rowId(200 + i)},
                   {"portfolio_id", kPortfolio},
                   {"origin", "custom"},
                   {"display_name", QStringLiteral("Category %1").arg(i)},
                   {"display_order", i},
                   {"receipt_expectation", "expected"},
                   {"allowed_treatments_json", "[\"operating\"]"},
                   {"created_at", kNow},
                   {"updated_at", kNow}});
        for (const char* kind : {"vendor", "supplier", "utility_provider", "mortgage_lender"}) {
            insertRow(source, "expense_category_counterparty_kinds",
                      {{"category_id", rowId(200 + i)}, {"kind", kind}});
        }
    }
    QStringList seen;
    auto captured = projection().capture(
        pathOf(QStringLiteral("copy.sqlite3")), {},
        [&seen](const QString& table, const base::JsonObject& row) {
            if (table == u"expense_category_counterparty_kinds") {
                seen << *row.find(QStringLiteral("category_id"))->toString() + u'|' +
                            *row.find(QStringLiteral("kind"))->toString();
            }
        });
    ASSERT_TRUE(captured.has_value()) << captured.error().code().toStdString();
    EXPECT_EQ(seen, rows(source,
                         "SELECT category_id, kind FROM expense_category_counterparty_kinds "
                         "ORDER BY category_id, kind"));
    EXPECT_EQ(seen.size(), 160);
}

TEST_F(SnapshotProjection, OnlyTheReviewedSchemaWithTheExpectedTablesIsCaptured) {
    struct Case {
        const char* name;
        const char* change;
        const char* undo;
        QSet<QString> tables;
    };
    QSet<QString> missing = tables;
    missing.remove(QStringLiteral("backup_history"));
    QSet<QString> extra = tables;
    extra.insert(QStringLiteral("bw_sync_operations"));
    const QList<Case> cases{
        {"view", "CREATE VIEW recent AS SELECT * FROM audit_events", "DROP VIEW recent", tables},
        {"extra table", "CREATE TABLE extra (id TEXT PRIMARY KEY)", "DROP TABLE extra", tables},
        {"table the set lacks", "", "", missing},
        {"table the file lacks", "", "", extra},
        {"another version", "PRAGMA user_version = 60", "PRAGMA user_version = 61", tables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(source.exec(c.change));
        PortfolioSnapshotProjection gated(source, c.tables, policy, checks);
        auto captured = gated.capture(pathOf(QStringLiteral("copy.sqlite3")));
        ASSERT_FALSE(captured.has_value());
        EXPECT_EQ(captured.error().code(), QLatin1String("snapshot_schema_not_reviewed"));
        EXPECT_EQ(gated.readCurrentRevision().error().code(),
                  QLatin1String("snapshot_schema_not_reviewed"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
        ok(source.exec(c.undo));
    }
}

TEST_F(SnapshotProjection, FailedCapturesLeaveNoTargetBehind) {
    auditEvents(3);
    int visited = 0;
    auto cancelled = projection().capture(pathOf(QStringLiteral("cancelled.sqlite3")),
                                          [&visited] { return ++visited > 5; });
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code(), QLatin1String("snapshot_cancelled"));

    policy->dropColumnOf = QStringLiteral("audit_events");
    auto reshaped = projection().capture(pathOf(QStringLiteral("reshaped.sqlite3")));
    ASSERT_FALSE(reshaped.has_value());
    EXPECT_EQ(reshaped.error().code(), QLatin1String("snapshot_projection_shape"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    // An existing file is never touched.
    QFile existing(pathOf(QStringLiteral("existing.sqlite3")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    policy->dropColumnOf.clear();
    auto refused = projection().capture(pathOf(QStringLiteral("existing.sqlite3")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), QLatin1String("snapshot_capture_failed"));
    EXPECT_EQ(testing::fileBytes(pathOf(QStringLiteral("existing.sqlite3"))),
              QByteArray("keep me"));
}

TEST_F(SnapshotProjection, InspectionSeparatesDomainChecksFromIntegrity) {
    auditEvents(2);
    ASSERT_TRUE(projection().capture(pathOf(QStringLiteral("copy.sqlite3"))).has_value());
    checks->ran.clear();
    auto clean = projection().inspectProjected(pathOf(QStringLiteral("copy.sqlite3")));
    ASSERT_TRUE(clean.has_value()) << clean.error().code().toStdString();
    EXPECT_TRUE(clean->integrityCheckPassed);
    EXPECT_TRUE(clean->foreignKeysPassed);
    EXPECT_TRUE(clean->domainChecksPassed);
    EXPECT_TRUE(clean->diagnostics.passed());
    EXPECT_EQ(checks->ran, QStringList({"mortgage", "platform_annual", "building_proofs"}));

    // A relationship the domain check refuses: the other check of the pair is skipped.
    checks->ran.clear();
    checks->mortgage =
        SnapshotCheckError{true, QStringLiteral("mortgage_snapshot_relationship_invalid")};
    auto refused = projection().inspectProjected(pathOf(QStringLiteral("copy.sqlite3")));
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->domainChecksPassed);
    EXPECT_TRUE(refused->integrityCheckPassed);
    EXPECT_EQ(checks->ran, QStringList({"mortgage", "building_proofs"}));

    // A check that cannot run fails the inspection.
    checks->mortgage = SnapshotCheckError{false, QStringLiteral("read_failed")};
    EXPECT_FALSE(projection().inspectProjected(pathOf(QStringLiteral("copy.sqlite3"))).has_value());
}

TEST_F(SnapshotProjection, ExpenseInAnotherPortfoliosCategoryFailsOnlyTheDomainChecks) {
    const QString path = pathOf(QStringLiteral("inspected.sqlite3"));
    sqlite::Connection file = testing::createWorkspace(path);
    for (const char* portfolioId : {kPortfolio, kOtherPortfolio}) {
        insertRow(file, "portfolios",
                  {{"id", portfolioId},
                   {"display_name", "P"},
                   {"is_active", portfolioId == kPortfolio ? 1 : 0},
                   {"created_at", kNow},
                   {"updated_at", kNow}});
    }
    {
        testing::TriggersSuspended suspended(file, {"expense_categories", "expenses"});
        ok(file.exec("PRAGMA ignore_check_constraints = ON"));
        insertRow(file, "expense_categories",
                  {{"id", rowId(1)},
                   {"portfolio_id", kOtherPortfolio},
                   {"origin", "custom"},
                   {"display_name", "Theirs"},
                   {"display_order", 1},
                   {"receipt_expectation", "expected"},
                   {"allowed_treatments_json", "[\"operating\"]"},
                   {"created_at", kNow},
                   {"updated_at", kNow}});
        insertRow(file, "expenses",
                  {{"id", rowId(2)},
                   {"portfolio_id", kPortfolio},
                   {"category_id", rowId(1)},
                   {"original_amount_minor", 100},
                   {"original_currency_code", "USD"},
                   {"target_kind", "portfolio"},
                   {"target_ref_id", QVariant()},
                   {"allocation_state", "required"},
                   {"authority_revision", 1}});
    }
    file.close();
    auto inspected = projection().inspectProjected(path);
    ASSERT_TRUE(inspected.has_value()) << inspected.error().code().toStdString();
    EXPECT_FALSE(inspected->domainChecksPassed);
    EXPECT_TRUE(inspected->foreignKeysPassed);
}

TEST_F(SnapshotProjection, RetainedFilesMustBeMinimisedAndFreeOfPayloadBytes) {
    auditEvents(2);
    const QString retained = pathOf(QStringLiteral("retained.sqlite3"));
    ASSERT_TRUE(projection().capture(retained).has_value());
    EXPECT_TRUE(PortfolioSnapshotProjection::validateRetainedFile(tables, retained, policy, checks)
                    .has_value());

    policy->refuseTable = QStringLiteral("audit_events");
    EXPECT_EQ(PortfolioSnapshotProjection::validateRetainedFile(tables, retained, policy, checks)
                  .error()
                  .code(),
              QLatin1String("snapshot_prohibited_content"));
    policy->refuseTable.clear();

    checks->platformAnnual =
        SnapshotCheckError{true, QStringLiteral("platform_annual_snapshot_relationship_invalid")};
    EXPECT_EQ(PortfolioSnapshotProjection::validateRetainedFile(tables, retained, policy, checks)
                  .error()
                  .code(),
              QLatin1String("snapshot_prohibited_content"));
    checks->platformAnnual.reset();

    // Raw OCR bytes never count towards a revision, and a retained file may not hold them.
    {
        sqlite::Connection file = testing::openFile(retained);
        testing::TriggersSuspended suspended(
            file, {"attachment_metadata", "document_extraction_jobs", "document_server_results"});
        ok(file.exec("PRAGMA ignore_check_constraints = ON; PRAGMA foreign_keys = OFF"));
        insertRow(file, "document_server_results",
                  {{"job_id", rowId(3)},
                   {"request_id", "r"},
                   {"source_sha256", QString(64, u'a')},
                   {"response_bytes", QByteArray("raw")}});
    }
    EXPECT_EQ(PortfolioSnapshotProjection::validateRetainedFile(tables, retained, policy, checks)
                  .error()
                  .code(),
              QLatin1String("snapshot_non_scalar_column"));
}

TEST_F(SnapshotProjection, PrivatePayloadBytesAreLeftOutOfTheRevision) {
    const auto withPayload = [this](const QByteArray& bytes) {
        testing::TriggersSuspended suspended(source, {"document_server_results"});
        ok(source.exec("PRAGMA ignore_check_constraints = ON; PRAGMA foreign_keys = OFF"));
        ok(source.exec("DELETE FROM document_server_results"));
        insertRow(source, "document_server_results",
                  {{"job_id", rowId(3)},
                   {"request_id", "r"},
                   {"source_sha256", QString(64, u'a')},
                   {"response_bytes", bytes}});
        ok(source.exec("PRAGMA ignore_check_constraints = OFF; PRAGMA foreign_keys = ON"));
    };
    withPayload(QByteArray("first response"));
    const QString first = projection().readCurrentRevision().value();
    withPayload(QByteArray("second response"));
    EXPECT_EQ(projection().readCurrentRevision().value(), first);
}

}  // namespace
}  // namespace corvel::data
