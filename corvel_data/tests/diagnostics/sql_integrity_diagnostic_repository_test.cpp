#include "corvel_data/diagnostics/sql_integrity_diagnostic_repository.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/tests/workspace_rows.h"
#include "corvel_data/tests/sqlite/sqlite_test_support.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::insertRow;
using testing::RowValues;

constexpr char portfolio[] = "01890a5d-ac96-774b-bcce-b302099a8057";
constexpr char other[] = "01890a5d-ac96-774b-bcce-b302099a8058";
constexpr char now[] = "2025-03-01T14:05:09.000Z";

QString id(int n) {
    return QStringLiteral("01890a5d-ac96-7%1-8000-000000000000").arg(n, 3, 10, QLatin1Char('0'));
}

struct Found {
    QString rule;
    QString entity;
    QString evidence;

    friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << found.rule.toStdString() << ' ' << found.entity.toStdString() << ' '
         << found.evidence.toStdString();
}

class IntegrityDiagnostics : public sqlite::testing::SqliteTest {
protected:
    sqlite::Connection db = testing::createWorkspace(pathOf(QStringLiteral("workspace.sqlite3")));

    void SetUp() override {
        insertRow(db, "portfolios",
                  {{"id", portfolio},
                   {"display_name", "Main"},
                   {"is_active", 1},
                   {"created_at", now},
                   {"updated_at", now}});
    }

    domain::IntegrityDiagnosticReport diagnose() {
        auto report = SqlIntegrityDiagnosticRepository(db).diagnose();
        if (!report) {
            throw std::runtime_error("diagnosis failed");
        }
        return std::move(*report);
    }

    QList<Found> violations() {
        QList<Found> found;
        const domain::IntegrityDiagnosticReport report = diagnose();
        for (const domain::IntegrityRuleResult& rule : report.rules()) {
            for (const domain::IntegrityViolation& violation : rule.violations()) {
                found.append({violation.ruleId(),
                              violation.entityId() ? violation.entityId()->text() : QString(),
                              violation.safeEvidence()});
            }
        }
        return found;
    }

    void run(const QString& sql) { testing::execOrThrow(db, sql); }

    void property(const QString& propertyId, const char* portfolioId = portfolio) {
        insertRow(db, "properties",
                  {{"id", propertyId},
                   {"portfolio_id", portfolioId},
                   {"display_name", "Loft"},
                   {"currency_code", "USD"},
                   {"time_zone_id", "America/Chicago"},
                   {"created_at", now},
                   {"updated_at", now}});
    }

    void category(const QString& categoryId) {
        insertRow(db, "expense_categories",
                  {{"id", categoryId},
                   {"portfolio_id", portfolio},
                   {"origin", "custom"},
                   {"display_name", "Linen"},
                   {"display_order", 1},
                   {"receipt_expectation", "expected"},
                   {"allowed_treatments_json", "[]"},
                   {"created_at", now},
                   {"updated_at", now}});
    }

    void auditEvent(const QString& eventId, const char* action, const char* metadata) {
        insertRow(db, "audit_events",
                  {{"id", eventId},
                   {"portfolio_id", portfolio},
                   {"occurred_at", now},
                   {"actor_kind", "user"},
                   {"action_kind", action},
                   {"entity_type", "portfolio"},
                   {"entity_id", portfolio},
                   {"correlation_id", id(999)},
                   {"metadata_json", metadata}});
    }
};

TEST_F(IntegrityDiagnostics, CleanWorkspacePassesWithFullCoverage) {
    const domain::IntegrityDiagnosticReport report = diagnose();
    EXPECT_TRUE(report.passed());
    ASSERT_EQ(report.rules().size(), 21);
    QStringList order;
    QStringList unevaluated;
    for (const domain::IntegrityRuleResult& rule : report.rules()) {
        order << rule.rule().ruleId;
        if (!rule.evaluated()) {
            unevaluated << rule.rule().ruleId;
        }
    }
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(order, sorted);
    // Nothing in this build can check them, so they are not claimed to pass.
    EXPECT_EQ(unevaluated, QStringList({"INT-019", "INT-021"}));
    EXPECT_EQ(report.rules().at(18).toJson().value("status"), base::JsonValue("NOT_EVALUATED"));
    EXPECT_EQ(report.rules().at(0).toJson().value("status"), base::JsonValue("PASS"));

    const domain::IntegritySchemaCoverage& coverage = report.schemaCoverage();
    EXPECT_EQ(coverage.tableCount, 100);
    EXPECT_EQ(coverage.indexCount, 157);
    EXPECT_EQ(coverage.triggerCount, 228);
    EXPECT_EQ(coverage.columnCount,
              db.scalar<std::int64_t>("SELECT count(*) FROM sqlite_master m JOIN "
                                      "pragma_table_info(m.name) WHERE m.type = 'table'")
                  .value()
                  .value_or(0));
    EXPECT_EQ(SqlIntegrityDiagnosticRepository::queries().size(), 18);
}

TEST_F(IntegrityDiagnostics, CoveredTablesAreTheTablesTheEvaluatedRulesRead) {
    // Counted apart from the repository: the tables in a foreign-key relation (what the
    // foreign-key check reads) and the tables the other queries name.
    const auto tablesOf = [this](const char* sql) {
        QSet<QString> found;
        auto statement = db.prepare(sql).value();
        (void)statement.forEach(
            [&found](const sqlite::Statement& row) { found.insert(row.columnText(0)); });
        return found;
    };
    const QSet<QString> related = tablesOf(
        "SELECT m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
        "WHERE m.type = 'table' UNION SELECT f.\"table\" FROM sqlite_master m, "
        "pragma_foreign_key_list(m.name) f WHERE m.type = 'table'");
    QSet<QString> named;
    QList<IntegrityQuery> withoutForeignKeys;
    for (const IntegrityQuery& query : SqlIntegrityDiagnosticRepository::queries()) {
        if (query.ruleId != u"INT-001") {
            named.unite(QSet<QString>(query.tables.cbegin(), query.tables.cend()));
            withoutForeignKeys.append(query);
        }
    }
    ASSERT_FALSE(related.isEmpty());
    ASSERT_FALSE(named.isEmpty());

    const domain::IntegritySchemaCoverage all = diagnose().schemaCoverage();
    EXPECT_EQ(all.coveredTableCount, QSet<QString>(related).unite(named).size());
    // Tables that neither hold nor are the target of a foreign key, and that no rule names, are
    // not covered.
    EXPECT_LT(all.coveredTableCount, all.tableCount);

    const auto partial = SqlIntegrityDiagnosticRepository(db, withoutForeignKeys).diagnose();
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->schemaCoverage().coveredTableCount, named.size());
    EXPECT_LT(partial->schemaCoverage().coveredTableCount, all.coveredTableCount);
    EXPECT_EQ(partial->schemaCoverage().tableCount, all.tableCount);
    for (const domain::IntegrityRuleResult& rule : partial->rules()) {
        const bool skipped = rule.rule().ruleId == u"INT-001" || rule.rule().ruleId == u"INT-019" ||
                             rule.rule().ruleId == u"INT-021";
        EXPECT_EQ(rule.evaluated(), !skipped) << rule.rule().ruleId.toStdString();
    }
}

TEST_F(IntegrityDiagnostics, ReadsWithoutWriting) {
    auditEvent(id(6), "settingsUpdated", "{\"note\":\"secret\"}");
    const auto changes = [this] {
        return db.scalar<std::int64_t>("SELECT total_changes()").value().value_or(-1);
    };
    const std::int64_t before = changes();
    EXPECT_FALSE(diagnose().passed());
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(db.inTransaction());
}

// Each injected fault, against an otherwise clean workspace, gives exactly the one diagnostic.
TEST_F(IntegrityDiagnostics, EachInjectedViolationGivesExactlyOneDiagnostic) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        Found expected;
    };
    const QList<Case> cases{
        {"foreign key",
         [&] {
             run("PRAGMA defer_foreign_keys = ON");
             insertRow(db, "portfolio_settings",
                       {{"portfolio_id", other},
                        {"region_code", "US"},
                        {"currency_code", "USD"},
                        {"locale_tag", "en-US"},
                        {"default_time_zone_id", "America/Chicago"},
                        {"first_day_of_week", 7},
                        {"default_date_range_preset_id", "year_to_date"},
                        {"theme_preference_id", "system"},
                        {"backup_reminder_enabled", 1},
                        {"created_at", now},
                        {"updated_at", now}});
         },
         {"INT-001", {}, "foreign_key_violation"}},
        {"membership ending when it starts",
         [&] {
             property(id(1));
             insertRow(db, "property_groups",
                       {{"id", id(2)},
                        {"portfolio_id", portfolio},
                        {"display_name", "Block"},
                        {"created_at", now},
                        {"updated_at", now}});
             insertRow(db, "property_group_memberships",
                       {{"id", id(3)},
                        {"portfolio_id", portfolio},
                        {"property_group_id", id(2)},
                        {"property_id", id(1)},
                        {"effective_from", now},
                        {"effective_to", now},
                        {"created_at", now}});
         },
         {"INT-002", id(3), "membership_period_invalid"}},
        {"scope on a missing property",
         [&] {
             insertRow(db, "active_scope_preferences",
                       {{"portfolio_id", portfolio},
                        {"scope_kind", "property"},
                        {"target_id", id(7)},
                        {"selected_property_ids_json", "[]"},
                        {"updated_at", now}});
         },
         {"INT-003", portfolio, "active_scope_unresolvable"}},
        {"secret in a backup destination",
         [&] {
             insertRow(db, "backup_history",
                       {{"id", id(4)},
                        {"portfolio_id", portfolio},
                        {"attempt_kind", "created"},
                        {"app_version", "1.0"},
                        {"schema_version", 61},
                        {"destination_provider_label", "Password vault"},
                        {"result", "failed"},
                        {"created_at", now}});
         },
         {"INT-015", id(4), "history_contains_sensitive_destination"}},
        {"lifecycle commit without its hash",
         [&] {
             auditEvent(id(5), "lifecycleCommitSucceeded",
                        "{\"fingerprint\":\"0123456789012345678901234567890123456789012345678901"
                        "234567890123\"}");
         },
         {"INT-017", portfolio, "lifecycle_commit_provenance_invalid"}},
        {"secret in audit metadata",
         [&] { auditEvent(id(6), "settingsUpdated", "{\"note\":\"my PassPhrase\"}"); },
         {"INT-020", portfolio, "audit_metadata_sensitive"}},
        {"changed migration checksum",
         [&] {
             run(QStringLiteral("UPDATE migration_history SET checksum = '%1' WHERE migration_id = "
                                "'0012-repository-contracts'")
                     .arg(QString(64, u'0')));
         },
         {"INT-018", {}, "migration_catalog_mismatch"}},
        {"unknown migration",
         [&] {
             insertRow(db, "migration_history",
                       {{"migration_id", "0062-from-the-future"},
                        {"predecessor_id", "0061-attachment-metadata-constraints"},
                        {"checksum", QString(64, u'a')},
                        {"applied_at", now},
                        {"compatibility_note", "Later."}});
         },
         {"INT-018", {}, "migration_catalog_unexpected"}},
        {"duplicate recurring membership",
         [&] {
             testing::TriggersSuspended suspended(
                 db, {"expense_categories", "recurring_expense_templates",
                      "recurring_expense_occurrences"});
             category(id(38));
             insertRow(db, "recurring_expense_templates",
                       {{"id", id(37)}, {"portfolio_id", portfolio}, {"category_id", id(38)}});
             insertRow(
                 db, "recurring_expense_occurrences",
                 {{"id", id(8)},
                  {"portfolio_id", portfolio},
                  {"template_id", id(37)},
                  {"category_id", id(38)},
                  {"status", "pendingConfirmation"},
                  {"membership_property_ids_json", QStringLiteral("[\"%1\",\"%1\"]").arg(id(1))},
                  {"expense_id", QVariant()}});
         },
         {"INT-011", id(8), "recurring_snapshot_invalid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("SAVEPOINT injected");
        run("PRAGMA ignore_check_constraints = ON");
        c.inject();
        run("PRAGMA ignore_check_constraints = OFF");
        EXPECT_EQ(violations(), QList<Found>{c.expected});
        run("ROLLBACK TO injected");
        run("RELEASE injected");
    }
}

TEST_F(IntegrityDiagnostics, NightlyCoverageAndSumAreJudgedSeparately) {
    property(id(1));
    testing::TriggersSuspended suspended(db, {"stays", "stay_nightly_values"});
    const auto stay = [&](const QString& stayId, int amount, const char* checkOut) {
        insertRow(db, "stays",
                  {{"id", stayId},
                   {"portfolio_id", portfolio},
                   {"property_id", id(1)},
                   {"check_in_date", "2025-01-01"},
                   {"check_out_date", checkOut},
                   {"accommodation_amount_minor", amount},
                   {"currency_code", "USD"},
                   {"source_kind", "manual"},
                   {"review_state", "confirmed"},
                   {"nightly_breakdown_state", "complete"},
                   {"active_nightly_version", "v1"},
                   {"created_at", now},
                   {"updated_at", now}});
    };
    int next = 100;
    const auto night = [&](const QString& stayId, const char* date, int amount) {
        insertRow(db, "stay_nightly_values",
                  {{"id", id(next++)},
                   {"stay_id", stayId},
                   {"property_id", id(1)},
                   {"local_date", date},
                   {"amount_minor", amount},
                   {"currency_code", "USD"},
                   {"provenance_state", "userConfirmedExact"},
                   {"provenance_version", "v1"},
                   {"created_at", now}});
    };
    stay(id(10), 300, "2025-01-04");  // three nights, two of them priced
    night(id(10), "2025-01-01", 100);
    night(id(10), "2025-01-02", 200);
    stay(id(11), 300, "2025-01-04");  // three nights one minor unit short
    night(id(11), "2025-01-01", 100);
    night(id(11), "2025-01-02", 100);
    night(id(11), "2025-01-03", 99);
    stay(id(12), 300, "2025-01-04");  // whole
    night(id(12), "2025-01-01", 100);
    night(id(12), "2025-01-02", 100);
    night(id(12), "2025-01-03", 100);
    EXPECT_EQ(violations(), (QList<Found>{{"INT-005", id(10), "complete_nightly_coverage_invalid"},
                                          {"INT-006", id(11), "complete_nightly_sum_mismatch"}}));

    // A stay ending before it starts, and counted as complete with no nights: one entity, two
    // evidences, in evidence order.
    run("PRAGMA ignore_check_constraints = ON");
    stay(id(13), 0, "2024-12-31");
    EXPECT_EQ(violations().mid(1, 2),
              (QList<Found>{{"INT-005", id(13), "complete_nightly_coverage_invalid"},
                            {"INT-005", id(13), "stay_period_invalid"}}));
}

// One receipt posted to two expenses is one document; two documents with the same bytes posted
// again are a double posting.
TEST_F(IntegrityDiagnostics, DoublePostingCountsDocumentsNotLinks) {
    testing::TriggersSuspended suspended(
        db, {"attachment_metadata", "document_extraction_jobs", "document_candidate_fields",
             "document_confirmations", "document_record_links"});
    run("PRAGMA ignore_check_constraints = ON");
    const QString hash(64, u'c');
    int next = 200;
    const auto attachment = [&](const QString& attachmentId) {
        insertRow(db, "attachment_metadata",
                  {{"id", attachmentId},
                   {"portfolio_id", portfolio},
                   {"content_hash", hash},
                   {"byte_count", 10},
                   {"relative_token", "documents/a.pdf"},
                   {"idempotency_key", attachmentId}});
        insertRow(db, "document_extraction_jobs",
                  {{"id", attachmentId.left(33) + "j00"},
                   {"portfolio_id", portfolio},
                   {"attachment_id", attachmentId},
                   {"status", "succeeded"},
                   {"idempotency_key", attachmentId}});
    };
    const auto post = [&](const QString& attachmentId) {
        const QString candidate = id(next++);
        const QString confirmation = id(next++);
        insertRow(db, "document_candidate_fields",
                  {{"id", candidate},
                   {"job_id", attachmentId.left(33) + "j00"},
                   {"review_state", "confirmed"},
                   {"source_region_json", QVariant()}});
        insertRow(db, "document_confirmations",
                  {{"id", confirmation},
                   {"portfolio_id", portfolio},
                   {"attachment_id", attachmentId},
                   {"job_id", attachmentId.left(33) + "j00"},
                   {"candidate_id", candidate},
                   {"explicit_user_confirmed", 1},
                   {"state", "posted"},
                   {"posted_at", now},
                   {"idempotency_key", confirmation}});
        insertRow(db, "document_record_links",
                  {{"id", id(next++)},
                   {"portfolio_id", portfolio},
                   {"attachment_id", attachmentId},
                   {"confirmation_id", confirmation},
                   {"record_kind", "expense"},
                   {"record_id", id(next++)},
                   {"idempotency_key", candidate}});
    };
    attachment(id(20));
    post(id(20));
    post(id(20));
    EXPECT_TRUE(violations().isEmpty());
    attachment(id(21));
    post(id(21));
    const QList<Found> found = violations();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().evidence, QLatin1String("attachment_double_posted"));
}

// Snapshots of a split that an authority replacement retired stay as history when their
// fingerprint proves where they came from.
TEST_F(IntegrityDiagnostics, RetainedMembershipHistoryIsNotAnOrphan) {
    property(id(31));
    property(id(32));
    testing::TriggersSuspended suspended(
        db, {"expense_categories", "expenses", "allocation_membership_snapshots"});
    run("PRAGMA ignore_check_constraints = ON");
    category(id(39));
    insertRow(db, "expenses",
              {{"id", id(30)},
               {"portfolio_id", portfolio},
               {"original_amount_minor", 100},
               {"original_currency_code", "USD"},
               {"target_kind", "portfolio"},
               {"target_ref_id", QVariant()},
               {"allocation_state", "required"},
               {"authority_revision", 2},
               {"category_id", id(39)}});
    const auto snapshots = [&](const QString& second) {
        const QString fingerprint = base::Sha256::hexDigest(
            QStringLiteral("%1|2|1|portfolio||%2|%3").arg(id(30), id(31), id(32)).toUtf8());
        int ordinal = 0;
        for (const QString& member : {id(31), second}) {
            insertRow(db, "allocation_membership_snapshots",
                      {{"id", id(40 + ordinal)},
                       {"portfolio_id", portfolio},
                       {"expense_id", id(30)},
                       {"allocation_version", 1},
                       {"property_id", member},
                       {"member_ordinal", ordinal},
                       {"source_target_kind", "portfolio"},
                       {"source_target_id", QVariant()},
                       {"preview_fingerprint", fingerprint},
                       {"resolved_at", now},
                       {"correlation_id", id(49)},
                       {"created_at", now}});
            ++ordinal;
        }
    };
    run("SAVEPOINT retained");
    snapshots(id(32));
    EXPECT_TRUE(violations().isEmpty());
    run("ROLLBACK TO retained");
    property(id(33));
    snapshots(id(33));
    EXPECT_EQ(violations(), (QList<Found>{{"INT-009", id(40), "allocation_snapshot_orphan"},
                                          {"INT-009", id(41), "allocation_snapshot_orphan"}}));
    run("RELEASE retained");
}

TEST_F(IntegrityDiagnostics, AQueryOnAMissingTableFailsOnlyItsRule) {
    run("PRAGMA foreign_keys = OFF; DROP TABLE backup_history");
    auditEvent(id(6), "settingsUpdated", "{\"path\":\"C:\\\\Users\"}");
    EXPECT_EQ(violations(), (QList<Found>{{"INT-015", {}, "diagnostic_query_failed"},
                                          {"INT-020", portfolio, "audit_metadata_sensitive"}}));
    EXPECT_EQ(diagnose().schemaCoverage().tableCount, 99);
}

TEST_F(IntegrityDiagnostics, EntityIdsThatDoNotParseStayWithoutEntity) {
    insertRow(db, "audit_events",
              {{"id", id(60)},
               {"portfolio_id", portfolio},
               {"occurred_at", now},
               {"actor_kind", "user"},
               {"action_kind", "settingsUpdated"},
               {"entity_type", "portfolio"},
               {"entity_id", QString(36, u'z')},
               {"correlation_id", id(61)},
               {"metadata_json", "{\"x\":\"raw_ocr\"}"}});
    EXPECT_EQ(violations(), (QList<Found>{{"INT-020", {}, "audit_metadata_sensitive"}}));
}

}  // namespace
}  // namespace corvel::data
