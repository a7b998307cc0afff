#include "corvel_data/tables/annual_report_reimbursement_tables.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

TEST_F(LinkedTablesTest, AnnualReportAndReimbursementTablesHaveTheirColumnsChecksAndTriggers) {
    expectTables(
        db,
        {
            {"platform_annual_revisions",
             "portfolio_id TEXT NOT NULL PK1, report_id TEXT NOT NULL PK2, revision INTEGER NOT "
             "NULL PK3, operation_id TEXT NOT NULL, payload_json TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"report_id TEXT NOT NULL CHECK(length(report_id)=36)",
              "revision INTEGER NOT NULL CHECK(revision>0)",
              "operation_id TEXT NOT NULL UNIQUE CHECK(length(operation_id)=36)",
              "json_extract(payload_json, '$.schema_version') IS 1",
              "PRIMARY KEY(portfolio_id,report_id,revision)"}},
            {"platform_annual_sources",
             "portfolio_id TEXT NOT NULL PK1, report_id TEXT NOT NULL PK2, revision INTEGER NOT "
             "NULL PK3, attachment_id TEXT NOT NULL, attachment_revision_id TEXT NOT NULL PK4, "
             "fingerprint TEXT NOT NULL",
             "attachment_id>attachment_metadata.id ON DELETE RESTRICT; "
             "attachment_revision_id>attachment_revisions.id ON DELETE RESTRICT; "
             "portfolio_id>platform_annual_revisions.portfolio_id ON DELETE RESTRICT; "
             "report_id>platform_annual_revisions.report_id ON DELETE RESTRICT; "
             "revision>platform_annual_revisions.revision ON DELETE RESTRICT",
             {"fingerprint TEXT NOT NULL CHECK(length(fingerprint)=64)",
              "PRIMARY KEY(portfolio_id,report_id,revision,attachment_revision_id)",
              "FOREIGN KEY(portfolio_id,report_id,revision) REFERENCES "
              "platform_annual_revisions(portfolio_id,report_id,revision) ON DELETE RESTRICT"}},
            {"reimbursement_claims",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, source_kind TEXT NOT NULL, "
             "source_id TEXT NOT NULL, property_id TEXT NOT NULL, component TEXT NOT NULL, "
             "version INTEGER NOT NULL, payload_json TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; property_id>properties.id ON DELETE "
             "RESTRICT",
             {"id TEXT PRIMARY KEY NOT NULL",
              "CHECK(source_kind IN ('expense','monthlyMortgage','annualCost'))",
              "CHECK(length(component) BETWEEN 1 AND 64)", "CHECK(version > 0)",
              "length(payload_json) <= 1048576",
              "UNIQUE(portfolio_id,source_kind,source_id,property_id,component)"}},
            {"reimbursement_claim_versions",
             "claim_id TEXT NOT NULL PK1, version INTEGER NOT NULL PK2, payload_json TEXT NOT NULL",
             "claim_id>reimbursement_claims.id ON DELETE RESTRICT",
             {"PRIMARY KEY(claim_id,version)"}},
            {"reimbursement_operations",
             "operation_id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, fingerprint TEXT NOT "
             "NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT",
             {"CHECK(length(fingerprint) = 64)"}},
            {"reimbursement_year_end_checks",
             "portfolio_id TEXT NOT NULL PK1, property_id TEXT NOT NULL PK2, year INTEGER NOT "
             "NULL PK3, currency TEXT NOT NULL PK4, version INTEGER NOT NULL PK5, operation_id "
             "TEXT NOT NULL, payload_json TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; property_id>properties.id ON DELETE "
             "RESTRICT",
             {"CHECK(year BETWEEN 1900 AND 9998)", "CHECK(length(currency)=3)", "CHECK(version>0)",
              "operation_id TEXT NOT NULL UNIQUE",
              "PRIMARY KEY(portfolio_id,property_id,year,currency,version)"}},
        });
    const QStringList annualHistory{"platform_annual_history_immutable"};
    const QStringList reimbursementHistory{"reimbursement_history_immutable"};
    const QStringList yearEndHistory{"year_end_history_immutable"};
    expectTriggers(
        db, {
                {"platform_annual_sequence",
                 "BEFORE INSERT ON platform_annual_revisions",
                 {"platform_annual_revision_conflict"}},
                {"platform_annual_source_insert",
                 "BEFORE INSERT ON platform_annual_sources",
                 {"platform_annual_source_invalid"}},
                {"platform_annual_revisions_update_forbidden",
                 "BEFORE UPDATE ON platform_annual_revisions", annualHistory},
                {"platform_annual_revisions_delete_forbidden",
                 "BEFORE DELETE ON platform_annual_revisions", annualHistory},
                {"platform_annual_sources_update_forbidden",
                 "BEFORE UPDATE ON platform_annual_sources", annualHistory},
                {"platform_annual_sources_delete_forbidden",
                 "BEFORE DELETE ON platform_annual_sources", annualHistory},
                {"platform_annual_keep_hold",
                 "BEFORE UPDATE ON attachment_retention_holds",
                 {"platform_annual_evidence_retained"}},
                {"platform_annual_keep_link",
                 "BEFORE UPDATE ON attachment_owner_links",
                 {"platform_annual_evidence_retained"}},
                {"reimbursement_claim_source_insert",
                 "BEFORE INSERT ON reimbursement_claims",
                 {"reimbursement_source_invalid"}},
                {"reimbursement_claim_identity_update",
                 "BEFORE UPDATE ON reimbursement_claims",
                 {"reimbursement_identity_immutable"}},
                {"reimbursement_claim_history_insert", "AFTER INSERT ON reimbursement_claims", {}},
                {"reimbursement_claim_history_update", "AFTER UPDATE ON reimbursement_claims", {}},
                {"reimbursement_claim_delete_forbidden", "BEFORE DELETE ON reimbursement_claims",
                 reimbursementHistory},
                {"reimbursement_claim_versions_update_forbidden",
                 "BEFORE UPDATE ON reimbursement_claim_versions", reimbursementHistory},
                {"reimbursement_claim_versions_delete_forbidden",
                 "BEFORE DELETE ON reimbursement_claim_versions", reimbursementHistory},
                {"reimbursement_operations_update_forbidden",
                 "BEFORE UPDATE ON reimbursement_operations", reimbursementHistory},
                {"reimbursement_operations_delete_forbidden",
                 "BEFORE DELETE ON reimbursement_operations", reimbursementHistory},
                {"reimbursement_year_end_sequence",
                 "BEFORE INSERT ON reimbursement_year_end_checks",
                 {"year_end_version_conflict"}},
                {"reimbursement_year_end_update_forbidden",
                 "BEFORE UPDATE ON reimbursement_year_end_checks", yearEndHistory},
                {"reimbursement_year_end_delete_forbidden",
                 "BEFORE DELETE ON reimbursement_year_end_checks", yearEndHistory},
            });
}

// An annual statement of the platform (a finalized attachment with its statement link and review
// hold for report R) and the rows that tie a report revision to it.
class AnnualReportTables : public LinkedTablesTest {
protected:
    const QString report = rid(0x901);
    const QString file = rid(0x911);
    const QString revision = rid(0x912);
    const QString otherPortfolio = rid(0x9aa);

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        run(attachment(file, revision, 'a', true));
        run({hold(rid(0x921), file, report), link(rid(0x922), file, report)});
    }

    QString hold(const QString& id, const QString& attachmentId, const QString& holder) const {
        return QStringLiteral(
                   "INSERT INTO attachment_retention_holds VALUES ('%1', '%2', '%3', 'review', "
                   "'%4', 'active', 1, 'hold-%1', '%5', '%6', '%6', NULL)")
            .arg(id, portfolio, attachmentId, holder, rid(0x9ff), at);
    }

    QString link(const QString& id, const QString& attachmentId, const QString& owner) const {
        return QStringLiteral(
                   "INSERT INTO attachment_owner_links VALUES ('%1', '%2', '%3', 'statement', "
                   "'%4', 'active', 1, 'link-%1', '%5', '%6', '%6', NULL)")
            .arg(id, portfolio, attachmentId, owner, rid(0x9ff), at);
    }

    QString reportRevision(int number, const QString& properties, const QString& portfolioId = {},
                           const QString& reportId = {}) const {
        const QString owner = portfolioId.isEmpty() ? portfolio : portfolioId;
        const QString id = reportId.isEmpty() ? report : reportId;
        const QString operation = rid(0x930 + number + (portfolioId.isEmpty() ? 0 : 8));
        return QStringLiteral(
                   "INSERT INTO platform_annual_revisions VALUES ('%1', '%2', %3, '%4', "
                   "'{\"schema_version\":1,\"operation_id\":\"%4\",\"report\":{\"id\":\"%2\","
                   "\"revision\":%3,\"scope\":{\"portfolio_id\":\"%1\",\"property_ids\":%5},"
                   "\"sources\":[{\"attachment_id\":\"%6\",\"revision_id\":\"%7\","
                   "\"fingerprint\":\"%8\"}]}}')")
            .arg(owner, id, QString::number(number), operation, properties, file, revision,
                 hash('a'));
    }

    QString source(int number, char fingerprint = 'a') const {
        return QStringLiteral(
                   "INSERT INTO platform_annual_sources VALUES ('%1', '%2', %3, '%4', '%5', '%6')")
            .arg(portfolio, report, QString::number(number), file, revision, hash(fingerprint));
    }

    QString propertiesOf(const QString& property) const {
        return QStringLiteral("[\"%1\"]").arg(property);
    }
};

TEST_F(AnnualReportTables, EachTriggerAbortsWithItsCode) {
    const QString addOtherPortfolio =
        QStringLiteral("INSERT INTO portfolios VALUES ('%1', 'Other', 0, '%2', '%2', NULL)")
            .arg(otherPortfolio, at);
    const QStringList withSource{reportRevision(1, propertiesOf(propertyA)), source(1)};
    expectAborts(
        db,
        {
            {"platform_annual_revision_conflict",
             {reportRevision(1, propertiesOf(propertyA)),
              reportRevision(2, propertiesOf(propertyA))},
             reportRevision(2, propertiesOf(propertyA)).replace(rid(0x932), rid(0x93f))},
            {"platform_annual_revision_conflict",
             {addOtherPortfolio, reportRevision(1, propertiesOf(propertyA))},
             reportRevision(1, propertiesOf(propertyA), otherPortfolio)},
            {"platform_annual_revision_conflict", {}, reportRevision(1, QStringLiteral("[]"))},
            {"platform_annual_revision_conflict", {}, reportRevision(1, propertiesOf(rid(0x9ab)))},
            {"platform_annual_source_invalid",
             {reportRevision(1, propertiesOf(propertyA))},
             source(1, 'b')},
            {"platform_annual_history_immutable", withSource,
             QStringLiteral("UPDATE platform_annual_revisions SET payload_json = payload_json")},
            {"platform_annual_history_immutable", withSource,
             QStringLiteral("DELETE FROM platform_annual_revisions")},
            {"platform_annual_history_immutable", withSource,
             QStringLiteral("UPDATE platform_annual_sources SET fingerprint = fingerprint")},
            {"platform_annual_history_immutable", withSource,
             QStringLiteral("DELETE FROM platform_annual_sources")},
            {"platform_annual_evidence_retained", withSource,
             QStringLiteral("UPDATE attachment_retention_holds SET state = 'released', "
                            "released_at = '%1', version = 2")
                 .arg(at)},
            {"platform_annual_evidence_retained", withSource,
             QStringLiteral("UPDATE attachment_owner_links SET state = 'unlinked', unlinked_at = "
                            "'%1', version = 2")
                 .arg(at)},
        });
}

TEST_F(AnnualReportTables, ASourceNeedsItsRevisionHashHoldAndLink) {
    run({reportRevision(1, propertiesOf(propertyA))});
    // Without the review hold the source is refused.
    run({QStringLiteral("UPDATE attachment_retention_holds SET state = 'released', released_at = "
                        "'%1', version = 2")
             .arg(at)});
    EXPECT_EQ(outcome(source(1)), "platform_annual_source_invalid");
    run(
        {QStringLiteral("UPDATE attachment_retention_holds SET state = 'active', released_at = "
                        "NULL, version = 3")});
    EXPECT_EQ(outcome(source(1)), "ok");
    // Releasing the hold of another attachment of the same report is still allowed.
    const QString other = rid(0x913);
    run(attachment(other, rid(0x914), 'c', true));
    run({hold(rid(0x923), other, report)});
    EXPECT_EQ(outcome(QStringLiteral("UPDATE attachment_retention_holds SET state = 'released', "
                                     "released_at = '%1', version = 2 WHERE id = '%2'")
                          .arg(at, rid(0x923))),
              "ok");
    // A payload that names another report fails the table's check.
    EXPECT_EQ(outcome(reportRevision(2, propertiesOf(propertyA))
                          .replace(QStringLiteral("\"id\":\"%1\"").arg(report),
                                   QStringLiteral("\"id\":\"%1\"").arg(rid(0x9ac))))
                  .rfind("CHECK constraint failed", 0),
              0u);
}

TEST_F(AnnualReportTables, ANormalisedOnlyRevisionIsProvedByItsNormalisedHash) {
    // A second revision of the statement with only a normalised file, made current.
    const QString normalized = rid(0x915);
    run({QStringLiteral(
             "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, "
             "revision_sequence, role, detected_type, detected_mime_type, normalized_token, "
             "source_hash, normalized_hash, source_byte_count, normalized_byte_count, "
             "acquisition_kind, acquired_at_local, input_policy_version, normalization_version, "
             "location_metadata_removed, metadata_removal_result_code, lifecycle, "
             "idempotency_key, audit_correlation_id, created_at, updated_at) VALUES ('%1', '%2', "
             "'%3', 2, 'receipt', 'PDF', 'application/pdf', 'docs/normalized.pdf', '%4', '%5', "
             "900, 800, 'scan', '2024-01-01T09:00', 'p', 'n', 1, 'DOC_OK', 'finalized', "
             "'normalized', '%6', '%7', '%7')")
             .arg(normalized, file, portfolio, hash('d'), hash('e'), rid(0x9ff), at)});
    const QString payload = reportRevision(1, propertiesOf(propertyA))
                                .replace(revision, normalized)
                                .replace(hash('a'), hash('e'));
    run({payload});
    const auto sourceOf = [this, &normalized](char digit) {
        return QStringLiteral(
                   "INSERT INTO platform_annual_sources VALUES ('%1', '%2', 1, '%3', '%4', '%5')")
            .arg(portfolio, report, file, normalized, hash(digit));
    };
    EXPECT_EQ(outcome(sourceOf('d')), "platform_annual_source_invalid");
    EXPECT_EQ(outcome(sourceOf('e')), "ok");
}

class ReimbursementTables : public LinkedTablesTest {
protected:
    const QString claim = rid(0x951);

    QString claimRow(int version, const char* kind = "expense", const QString& source = {}) const {
        const QString sourceId = source.isEmpty() ? propertyExpense : source;
        return QStringLiteral(
                   "INSERT INTO reimbursement_claims VALUES ('%1', '%2', '%3', '%4', '%5', "
                   "'cleaning', %6, '{\"schema_version\":1,\"id\":\"%1\",\"version\":%6,"
                   "\"key\":{\"portfolio_id\":\"%2\",\"source_id\":\"%4\",\"kind\":\"%3\","
                   "\"property_id\":\"%5\",\"component\":\"cleaning\"}}')")
            .arg(claim, portfolio, QLatin1String(kind), sourceId, propertyA,
                 QString::number(version));
    }

    QString claimUpdate(int version) const {
        return QStringLiteral(
                   "UPDATE reimbursement_claims SET version = %1, payload_json = "
                   "json_set(payload_json, '$.version', %1, '$.paid', %1)")
            .arg(QString::number(version));
    }

    QString yearEnd(int version, int year = 2024, const QString& operation = {}) const {
        const QString operationId =
            operation.isEmpty() ? QStringLiteral("op-%1").arg(version) : operation;
        return QStringLiteral(
                   "INSERT INTO reimbursement_year_end_checks VALUES ('%1', '%2', %3, 'USD', %4, "
                   "'%5', '{\"schema_version\":1,\"key\":{\"portfolio\":\"%1\",\"property\":"
                   "\"%2\",\"year\":%3,\"currency\":\"USD\"},\"version\":%4,\"operation_id\":"
                   "\"%5\"}')")
            .arg(portfolio, propertyA, QString::number(year), QString::number(version),
                 operationId);
    }
};

TEST_F(ReimbursementTables, EachTriggerAbortsWithItsCode) {
    const QString operation =
        QStringLiteral("INSERT INTO reimbursement_operations VALUES ('%1', '%2', '%3')")
            .arg(rid(0x961), portfolio, hash('a'));
    expectAborts(
        db,
        {
            {"reimbursement_source_invalid", {}, claimRow(2)},
            {"reimbursement_source_invalid", {}, claimRow(1, "monthlyMortgage")},
            {"reimbursement_identity_immutable",
             {claimRow(1)},
             QStringLiteral("UPDATE reimbursement_claims SET payload_json = json_set(payload_json, "
                            "'$.paid', 1)")},
            {"reimbursement_identity_immutable",
             {claimRow(1)},
             QStringLiteral("UPDATE reimbursement_claims SET component = 'repairs', version = 2, "
                            "payload_json = json_set(payload_json, '$.version', 2, "
                            "'$.key.component', 'repairs')")},
            {"reimbursement_history_immutable",
             {claimRow(1)},
             QStringLiteral("DELETE FROM reimbursement_claims")},
            {"reimbursement_history_immutable",
             {claimRow(1)},
             QStringLiteral("UPDATE reimbursement_claim_versions SET payload_json = payload_json")},
            {"reimbursement_history_immutable",
             {claimRow(1)},
             QStringLiteral("DELETE FROM reimbursement_claim_versions")},
            {"reimbursement_history_immutable",
             {operation},
             QStringLiteral("UPDATE reimbursement_operations SET fingerprint = fingerprint")},
            {"reimbursement_history_immutable",
             {operation},
             QStringLiteral("DELETE FROM reimbursement_operations")},
            {"year_end_version_conflict", {}, yearEnd(2)},
            {"year_end_version_conflict", {yearEnd(1)}, yearEnd(1, 2024, QStringLiteral("op-x"))},
            {"year_end_history_immutable",
             {yearEnd(1)},
             QStringLiteral("UPDATE reimbursement_year_end_checks SET payload_json = "
                            "payload_json")},
            {"year_end_history_immutable",
             {yearEnd(1)},
             QStringLiteral("DELETE FROM reimbursement_year_end_checks")},
        });
}

TEST_F(ReimbursementTables, EveryClaimVersionIsKeptInTheHistory) {
    run({claimRow(1), claimUpdate(2), claimUpdate(3)});
    EXPECT_EQ(rows(db,
                   "SELECT claim_id, version, json_extract(payload_json, '$.version') FROM "
                   "reimbursement_claim_versions ORDER BY version"),
              (QStringList{claim + "|1|1", claim + "|2|2", claim + "|3|3"}));
    // A payload that names another component fails the table's check.
    EXPECT_EQ(outcome(QStringLiteral("UPDATE reimbursement_claims SET version = 4, payload_json = "
                                     "json_set(payload_json, '$.version', 4, '$.key.component', "
                                     "'repairs')"))
                  .rfind("CHECK constraint failed", 0),
              0u);
}

TEST_F(ReimbursementTables, YearEndChecksRunFrom1900To9998) {
    EXPECT_EQ(outcome(yearEnd(1, 9998)), "ok");
    EXPECT_EQ(
        outcome(yearEnd(1, 9999, QStringLiteral("op-9999"))).rfind("CHECK constraint failed", 0),
        0u);
    EXPECT_EQ(outcome(yearEnd(2, 9998)), "ok");
    // One row per saving operation.
    EXPECT_EQ(outcome(yearEnd(1, 2030, QStringLiteral("op-1"))),
              "UNIQUE constraint failed: reimbursement_year_end_checks.operation_id");
}

}  // namespace
}  // namespace corvel::data::testing
