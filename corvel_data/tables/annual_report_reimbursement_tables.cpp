#include "corvel_data/tables/annual_report_reimbursement_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/schema_text.h"

namespace corvel::data::annual_report_reimbursement_tables {

namespace {

using namespace schema_steps;
using namespace schema_text;

// table + "_" + the lower-case event + "_forbidden", BEFORE that event.
QString forbiddenTrigger(const char* table, const char* event, const char* code,
                         const char* name = nullptr) {
    const QString triggerName =
        name != nullptr ? QString::fromLatin1(name)
                        : QStringLiteral("%1_%2_forbidden")
                              .arg(QLatin1String(table), QString::fromLatin1(event).toLower());
    return QStringLiteral(
               "CREATE TRIGGER %1\nBEFORE %2 ON %3\nBEGIN\n  SELECT RAISE(ABORT, '%4');\nEND")
        .arg(triggerName, QLatin1String(event), QLatin1String(table), QLatin1String(code));
}

}  // namespace

QStringList reimbursementStatements() {
    QStringList statements{
        QStringLiteral(
            "CREATE TABLE reimbursement_claims (id TEXT PRIMARY KEY NOT NULL, portfolio_id TEXT "
            "NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, source_kind TEXT NOT NULL "
            "CHECK(source_kind IN ('expense','monthlyMortgage','annualCost')), source_id TEXT NOT "
            "NULL, property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE RESTRICT, "
            "component TEXT NOT NULL CHECK(length(component) BETWEEN 1 AND 64), version INTEGER "
            "NOT NULL CHECK(version > 0), payload_json TEXT NOT NULL "
            "CHECK(json_valid(payload_json) "
            "AND length(payload_json) <= 1048576 AND json_extract(payload_json, "
            "'$.schema_version') = 1 AND json_extract(payload_json, '$.id') = id AND "
            "json_extract(payload_json, '$.version') = version AND json_extract(payload_json, "
            "'$.key.portfolio_id') = portfolio_id AND json_extract(payload_json, "
            "'$.key.source_id') = source_id AND json_extract(payload_json, '$.key.kind') = "
            "source_kind AND json_extract(payload_json, '$.key.property_id') = property_id AND "
            "json_extract(payload_json, '$.key.component') = component), "
            "UNIQUE(portfolio_id,source_kind,source_id,property_id,component))"),
        QStringLiteral(
            "CREATE TABLE reimbursement_claim_versions (claim_id TEXT NOT NULL REFERENCES "
            "reimbursement_claims(id) ON DELETE RESTRICT, version INTEGER NOT NULL CHECK(version "
            "> 0), payload_json TEXT NOT NULL CHECK(json_valid(payload_json) AND "
            "json_extract(payload_json, '$.id') = claim_id AND json_extract(payload_json, "
            "'$.version') = version), PRIMARY KEY(claim_id,version))"),
        QStringLiteral(
            "CREATE TABLE reimbursement_operations (operation_id TEXT PRIMARY KEY NOT NULL, "
            "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, fingerprint "
            "TEXT NOT NULL CHECK(length(fingerprint) = 64))"),
        QStringLiteral(R"sql(CREATE TRIGGER reimbursement_claim_source_insert
BEFORE INSERT ON reimbursement_claims
BEGIN
  SELECT RAISE(ABORT, 'reimbursement_source_invalid')
  WHERE NEW.version IS NOT 1
    OR NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.portfolio_id = NEW.portfolio_id)
    OR (NEW.source_kind = 'expense' AND NOT EXISTS (SELECT 1 FROM expenses e WHERE e.id = NEW.source_id AND e.portfolio_id = NEW.portfolio_id))
    OR (NEW.source_kind <> 'expense' AND NOT EXISTS (SELECT 1 FROM mortgage_records r WHERE r.id = NEW.source_id AND r.portfolio_id = NEW.portfolio_id));
END)sql"),
        QStringLiteral(R"sql(CREATE TRIGGER reimbursement_claim_identity_update
BEFORE UPDATE ON reimbursement_claims
WHEN NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR NEW.source_kind <> OLD.source_kind OR NEW.source_id <> OLD.source_id OR NEW.property_id <> OLD.property_id OR NEW.component <> OLD.component OR NEW.version <> OLD.version + 1
BEGIN
  SELECT RAISE(ABORT, 'reimbursement_identity_immutable');
END)sql"),
    };
    for (const char* event : {"INSERT", "UPDATE"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER reimbursement_claim_history_%1\nAFTER %2 ON "
                          "reimbursement_claims\nBEGIN\n  INSERT INTO reimbursement_claim_versions "
                          "(claim_id, version, payload_json) VALUES (NEW.id, NEW.version, "
                          "NEW.payload_json);\nEND")
                          .arg(QString::fromLatin1(event).toLower(), QLatin1String(event));
    }
    for (const char* table : {"reimbursement_claim_versions", "reimbursement_operations"}) {
        for (const char* event : {"UPDATE", "DELETE"}) {
            statements << forbiddenTrigger(table, event, "reimbursement_history_immutable");
        }
    }
    statements << forbiddenTrigger("reimbursement_claims", "DELETE",
                                   "reimbursement_history_immutable",
                                   "reimbursement_claim_delete_forbidden");
    return statements;
}

QStringList reimbursementYearEndStatements() {
    return {
        QStringLiteral(
            "CREATE TABLE reimbursement_year_end_checks (portfolio_id TEXT NOT NULL REFERENCES "
            "portfolios(id) ON DELETE RESTRICT, property_id TEXT NOT NULL REFERENCES "
            "properties(id) ON DELETE RESTRICT, year INTEGER NOT NULL CHECK(year BETWEEN 1900 AND "
            "9998), currency TEXT NOT NULL CHECK(length(currency)=3), version INTEGER NOT NULL "
            "CHECK(version>0), operation_id TEXT NOT NULL UNIQUE, payload_json TEXT NOT NULL "
            "CHECK(json_valid(payload_json) AND length(payload_json) <= 1048576 AND "
            "json_extract(payload_json, '$.schema_version') = 1 AND json_extract(payload_json, "
            "'$.key.portfolio') = portfolio_id AND json_extract(payload_json, '$.key.property') = "
            "property_id AND json_extract(payload_json, '$.key.year') = year AND "
            "json_extract(payload_json, '$.key.currency') = currency AND "
            "json_extract(payload_json, '$.version') = version AND json_extract(payload_json, "
            "'$.operation_id') = operation_id), "
            "PRIMARY KEY(portfolio_id,property_id,year,currency,version))"),
        QStringLiteral(R"sql(CREATE TRIGGER reimbursement_year_end_sequence
BEFORE INSERT ON reimbursement_year_end_checks
BEGIN
  SELECT RAISE(ABORT, 'year_end_version_conflict')
  WHERE NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND p.portfolio_id = NEW.portfolio_id)
    OR NEW.version IS NOT 1 + ifnull((SELECT max(c.version) FROM reimbursement_year_end_checks c WHERE c.portfolio_id = NEW.portfolio_id AND c.property_id = NEW.property_id AND c.year = NEW.year AND c.currency = NEW.currency), 0);
END)sql"),
        forbiddenTrigger("reimbursement_year_end_checks", "UPDATE", "year_end_history_immutable",
                         "reimbursement_year_end_update_forbidden"),
        forbiddenTrigger("reimbursement_year_end_checks", "DELETE", "year_end_history_immutable",
                         "reimbursement_year_end_delete_forbidden"),
    };
}

QStringList platformAnnualStatements() {
    QStringList statements{
        QStringLiteral(
            "CREATE TABLE platform_annual_revisions (portfolio_id TEXT NOT NULL REFERENCES "
            "portfolios(id) ON DELETE RESTRICT, report_id TEXT NOT NULL "
            "CHECK(length(report_id)=36), revision INTEGER NOT NULL CHECK(revision>0), "
            "operation_id TEXT NOT NULL UNIQUE CHECK(length(operation_id)=36), payload_json TEXT "
            "NOT NULL CHECK(json_valid(payload_json) AND length(payload_json) <= 1048576 AND "
            "json_extract(payload_json, '$.schema_version') IS 1 AND json_extract(payload_json, "
            "'$.report.scope.portfolio_id') IS portfolio_id AND json_extract(payload_json, "
            "'$.report.id') IS report_id AND json_extract(payload_json, '$.report.revision') IS "
            "revision AND json_extract(payload_json, '$.operation_id') IS operation_id), "
            "PRIMARY KEY(portfolio_id,report_id,revision))"),
        // An invalid payload is left to the table's CHECK, which refuses it.
        QStringLiteral(R"sql(CREATE TRIGGER platform_annual_sequence
BEFORE INSERT ON platform_annual_revisions
WHEN json_valid(NEW.payload_json)
BEGIN
  SELECT RAISE(ABORT, 'platform_annual_revision_conflict')
  WHERE NEW.revision IS NOT 1 + ifnull((SELECT max(r.revision) FROM platform_annual_revisions r WHERE r.report_id = NEW.report_id), 0)
    OR EXISTS (SELECT 1 FROM platform_annual_revisions r WHERE r.report_id = NEW.report_id AND r.portfolio_id <> NEW.portfolio_id)
    OR json_array_length(NEW.payload_json, '$.report.scope.property_ids') IS NULL
    OR json_type(NEW.payload_json, '$.report.scope.property_ids') IS NOT 'array'
    OR json_array_length(NEW.payload_json, '$.report.scope.property_ids') < 1
    OR EXISTS (SELECT 1 FROM json_each(NEW.payload_json, '$.report.scope.property_ids') e WHERE NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = e.value AND p.portfolio_id = NEW.portfolio_id));
END)sql"),
        QStringLiteral(
            "CREATE TABLE platform_annual_sources (portfolio_id TEXT NOT NULL, report_id TEXT NOT "
            "NULL, revision INTEGER NOT NULL, attachment_id TEXT NOT NULL REFERENCES "
            "attachment_metadata(id) ON DELETE RESTRICT, attachment_revision_id TEXT NOT NULL "
            "REFERENCES attachment_revisions(id) ON DELETE RESTRICT, fingerprint TEXT NOT NULL "
            "CHECK(length(fingerprint)=64), "
            "PRIMARY KEY(portfolio_id,report_id,revision,attachment_revision_id), FOREIGN "
            "KEY(portfolio_id,report_id,revision) REFERENCES "
            "platform_annual_revisions(portfolio_id,report_id,revision) ON DELETE RESTRICT)"),
        QStringLiteral(R"sql(CREATE TRIGGER platform_annual_source_insert
BEFORE INSERT ON platform_annual_sources
BEGIN
  SELECT RAISE(ABORT, 'platform_annual_source_invalid')
  WHERE NOT EXISTS (SELECT 1 FROM platform_annual_revisions v, json_each(v.payload_json, '$.report.sources') s WHERE v.portfolio_id = NEW.portfolio_id AND v.report_id = NEW.report_id AND v.revision = NEW.revision AND json_extract(s.value, '$.attachment_id') = NEW.attachment_id AND json_extract(s.value, '$.revision_id') = NEW.attachment_revision_id AND json_extract(s.value, '$.fingerprint') = NEW.fingerprint)
    OR NOT EXISTS (SELECT 1 FROM attachment_revisions r JOIN attachment_metadata m ON m.id = r.attachment_id WHERE r.id = NEW.attachment_revision_id AND r.attachment_id = NEW.attachment_id AND r.portfolio_id = NEW.portfolio_id AND m.portfolio_id = NEW.portfolio_id AND r.lifecycle IN ('finalized', 'archived') AND m.finalized_at IS NOT NULL AND m.storage_lifecycle IN ('finalized', 'archived') AND NEW.fingerprint = CASE WHEN r.source_token IS NULL THEN r.normalized_hash ELSE r.source_hash END)
    OR NOT EXISTS (SELECT 1 FROM attachment_retention_holds h WHERE h.attachment_id = NEW.attachment_id AND h.portfolio_id = NEW.portfolio_id AND h.kind = 'review' AND h.state = 'active' AND h.holder_id = NEW.report_id)
    OR NOT EXISTS (SELECT 1 FROM attachment_owner_links o WHERE o.attachment_id = NEW.attachment_id AND o.portfolio_id = NEW.portfolio_id AND o.owner_kind = 'statement' AND o.state = 'active' AND o.owner_id = NEW.report_id);
END)sql"),
    };
    for (const char* table : {"platform_annual_revisions", "platform_annual_sources"}) {
        for (const char* event : {"UPDATE", "DELETE"}) {
            statements << forbiddenTrigger(table, event, "platform_annual_history_immutable");
        }
    }
    statements << QStringLiteral(R"sql(CREATE TRIGGER platform_annual_keep_hold
BEFORE UPDATE ON attachment_retention_holds
WHEN NEW.state <> 'active' AND OLD.kind = 'review' AND EXISTS (SELECT 1 FROM platform_annual_sources s WHERE s.portfolio_id = OLD.portfolio_id AND s.attachment_id = OLD.attachment_id AND s.report_id = OLD.holder_id)
BEGIN
  SELECT RAISE(ABORT, 'platform_annual_evidence_retained');
END)sql") << QStringLiteral(R"sql(CREATE TRIGGER platform_annual_keep_link
BEFORE UPDATE ON attachment_owner_links
WHEN NEW.state <> 'active' AND OLD.owner_kind = 'statement' AND EXISTS (SELECT 1 FROM platform_annual_sources s WHERE s.portfolio_id = OLD.portfolio_id AND s.attachment_id = OLD.attachment_id AND s.report_id = OLD.owner_id)
BEGIN
  SELECT RAISE(ABORT, 'platform_annual_evidence_retained');
END)sql");
    return statements;
}

StepResult applyReimbursementMigration(sqlite::Connection& connection) {
    return execAll(connection, reimbursementStatements());
}

StepResult applyReimbursementYearEndMigration(sqlite::Connection& connection) {
    return execAll(connection, reimbursementYearEndStatements());
}

StepResult applyPlatformAnnualMigration(sqlite::Connection& connection) {
    return execAll(connection, platformAnnualStatements());
}

StepResult createAnnualReportReimbursementSchema(sqlite::Connection& connection) {
    if (auto done = applyReimbursementMigration(connection); !done) {
        return done;
    }
    if (auto done = applyReimbursementYearEndMigration(connection); !done) {
        return done;
    }
    return applyPlatformAnnualMigration(connection);
}

}  // namespace corvel::data::annual_report_reimbursement_tables
