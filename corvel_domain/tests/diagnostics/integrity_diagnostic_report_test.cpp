#include "corvel_domain/diagnostics/integrity_diagnostic_report.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

const IntegrityRuleDefinition kIds{"INT-001", "Ids are canonical.", IntegritySeverity::critical,
                                   "database"};
const IntegrityRuleDefinition kTotals{"INT-012", "Totals match.", IntegritySeverity::error,
                                      "engine"};

QString json(const IntegrityDiagnosticReport& report) {
    return QString::fromUtf8(base::writeCompactJson(report.toJson()));
}

TEST(IntegrityDiagnosticReportTest, PassingReportJson) {
    const IntegrityDiagnosticReport report({{kIds, {}}}, {10, 80, 12, 3, 9});
    EXPECT_TRUE(report.passed());
    EXPECT_EQ(json(report),
              QStringLiteral(
                  R"({"schema_version":"1.0.0","result":"Passed","scope":{"kind":"full"},)"
                  R"("rule_count":1,"violation_count":0,"rules":[{"rule_id":"INT-001",)"
                  R"("assertion":"Ids are canonical.","severity":"critical","remediation_owner":)"
                  R"("database","status":"PASS","violation_count":0,"violations":[]}],)"
                  R"("schema_coverage":{"table_count":10,"column_count":80,"index_count":12,)"
                  R"("trigger_count":3,"covered_table_count":9},"read_only":true})"));
    EXPECT_TRUE(IntegrityDiagnosticReport({}, {}).passed());
}

TEST(IntegrityDiagnosticReportTest, OneViolationFailsOnlyItsRule) {
    const auto entity = *DomainId::parse(u"01890000-0000-7000-8000-000000000001");
    const IntegrityDiagnosticReport report(
        {{kIds, {}},
         {kTotals,
          {IntegrityViolation("INT-012", IntegritySeverity::error, "engine", std::nullopt,
                              "total differs")}}},
        {});
    EXPECT_FALSE(report.passed());
    EXPECT_EQ(report.violationCount(), 1);
    const QString text = json(report);
    EXPECT_TRUE(text.contains(R"("result":"Failed")"));
    EXPECT_TRUE(text.contains(R"("status":"PASS")"));
    EXPECT_TRUE(text.contains(
        R"("status":"FAIL","violation_count":1,"violations":[{"rule_id":"INT-012",)"
        R"("severity":"error","remediation_owner":"engine","safe_evidence":"total differs"}])"));
    EXPECT_FALSE(text.contains("entity_id"));
    const IntegrityViolation withEntity("INT-001", IntegritySeverity::critical, "db", entity, "x");
    EXPECT_EQ(
        QString::fromUtf8(base::writeCompactJson(withEntity.toJson())),
        R"({"rule_id":"INT-001","severity":"critical","remediation_owner":"db","entity_id":")" +
            entity.text() + R"(","safe_evidence":"x"})");
}

}  // namespace
}  // namespace corvel::domain
