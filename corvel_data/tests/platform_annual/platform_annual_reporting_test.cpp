#include "corvel_data/platform_annual/platform_annual_snapshot_integrity.h"
#include "corvel_data/platform_annual/sql_platform_annual_reporting.h"
#include "corvel_data/tests/platform_annual/platform_annual_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::annualObject;
using testing::annualText;
using testing::JsonObject;

class AnnualReportingTest : public testing::PlatformAnnualTest {
protected:
    // Saves through the repository and insists on acceptance.
    JsonObject saved(const QString& action, const JsonObject& report,
                     const QStringList& metrics = {}, const QString& explanation = {},
                     const char* at = "2026-01-10T09:00:00Z") {
        const auto decision = repository->save(
            request(newId().text(), action, report, metrics, explanation), this->at(at));
        if (!decision.isAccepted()) {
            throw std::runtime_error("refused: " +
                                     std::to_string(static_cast<int>(decision.failure())));
        }
        return decision.revision();
    }

    bool intact() {
        return requirePlatformAnnualSnapshotIntegrity(db(), reader, scopeRules).has_value();
    }

    // Drops a schema trigger so that a broken history can be written, as a damaged copy has it.
    void dropTrigger(const char* name) { ok(db().exec(QByteArray("DROP TRIGGER ") + name)); }

    testing::TestRevisionReader reader;
    testing::TestScopeRules scopeRules;
};

TEST_F(AnnualReportingTest, LoadKeepsTheYearsReportsAndVerifiesEachDocumentOnce) {
    SqlPlatformAnnualReporting reporting(*repository);
    EXPECT_EQ(reporting.load("EUR", portfolio.text(), {}, 2025)->has_value(), false);

    const auto none = reporting.load("EUR", portfolio.text(), {first}, 2025);
    ASSERT_TRUE(none.has_value());
    ASSERT_TRUE(none->has_value());
    EXPECT_TRUE(testing::annualArray(none->value(), "reports").isEmpty());

    const auto shared = document("statement 2025");
    const auto broken = document("statement of the garden");
    const QString flat = newId().text();
    const QString garden = newId().text();
    saved("save", report(flat, 1, {first}, {shared}));
    saved("save", report(garden, 1, {second}, {shared, broken}));
    ASSERT_TRUE(QFile::remove(filePath(QStringLiteral("documents/") + broken.revisionId + ".pdf")));
    bytes->inspections = 0;

    const auto loaded = reporting.load("EUR", portfolio.text(), {first, second}, 2025);
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    const JsonObject snapshot = **loaded;
    EXPECT_EQ(testing::annualArray(snapshot, "reports").size(), 2);
    const auto verified = testing::annualArray(snapshot, "verified");
    ASSERT_EQ(verified.size(), 1);
    EXPECT_EQ(*verified[0].toString(), shared.revisionId);
    EXPECT_EQ(bytes->inspections, 2);

    // Another year, or listings no report covers, keep nothing.
    const auto otherYear = reporting.load("EUR", portfolio.text(), {first}, 2024);
    EXPECT_TRUE(testing::annualArray(otherYear->value(), "reports").isEmpty());
    EXPECT_FALSE(reporting.load("EUR", portfolio.text(), {first}, 12000).has_value());
}

TEST_F(AnnualReportingTest, ASavedHistoryWithAPropertyCorrectionPassesTheCheck) {
    EXPECT_TRUE(intact());
    const auto statement = document("statement 2025");
    const QString reportId = newId().text();
    saved("save", report(reportId, 1, {first, second}, {statement}));
    saved("correctProperty", report(reportId, 2, {first}, {statement}), {}, "only the flat",
          "2026-01-11T09:00:00Z");
    EXPECT_TRUE(intact());

    // Corrected again to the same listing: the previous revision covers only one listing.
    saved("correctProperty", report(reportId, 3, {first}, {statement}), {}, "again",
          "2026-01-12T09:00:00Z");
    EXPECT_FALSE(intact());
}

TEST_F(AnnualReportingTest, ASourceRowTheReportDoesNotListFailsTheCheck) {
    const auto statement = document("statement 2025");
    const QString reportId = newId().text();
    saved("save", report(reportId, 1, {first}, {statement}), {"gross"});
    ASSERT_TRUE(intact());

    const auto stray = document("another statement");
    dropTrigger("platform_annual_source_insert");
    ok(db().run("INSERT INTO platform_annual_sources VALUES (?, ?, 1, ?, ?, ?)", portfolio.text(),
                reportId, stray.attachmentId, stray.revisionId, stray.fingerprint));
    EXPECT_FALSE(intact());
}

TEST_F(AnnualReportingTest, ARevisionThatSkipsANumberFailsTheCheck) {
    const QString reportId = newId().text();
    saved("save", report(reportId, 1, {first}, {}), {"gross"});
    ASSERT_TRUE(intact());

    // Copies of revision 1 under new numbers and operation ids: 2 follows, 4 skips 3.
    dropTrigger("platform_annual_sequence");
    const auto copyAs = [&](int number) {
        const QString operation = newId().text();
        ok(
            db().run("INSERT INTO platform_annual_revisions SELECT portfolio_id, report_id, ?, ?, "
                     "json_set(payload_json, '$.report.revision', ?, '$.operation_id', ?, "
                     "'$.saved_at', '2026-01-11T09:00:00.000Z') FROM platform_annual_revisions "
                     "WHERE report_id = ? AND revision = 1",
                     number, operation, number, operation, reportId));
    };
    copyAs(2);
    ASSERT_TRUE(intact());
    copyAs(4);
    EXPECT_FALSE(intact());
}

TEST_F(AnnualReportingTest, CompetingActiveReportsMayNotControlOneMetric) {
    const auto one = document("statement one");
    const auto two = document("statement two");
    const QString whole = newId().text();
    const QString flat = newId().text();
    saved("save", report(whole, 1, {first, second}, {one}), {"gross"});
    saved("save", report(flat, 1, {first}, {two}), {"fees"});
    EXPECT_TRUE(intact());

    saved("save", report(flat, 2, {first}, {two}), {"gross"}, {}, "2026-01-11T09:00:00Z");
    EXPECT_FALSE(intact());
    saved("archive", report(flat, 3, {first}, {two}), {"gross"}, "duplicate",
          "2026-01-12T09:00:00Z");
    EXPECT_TRUE(intact());

    // A restore needs an inactive predecessor.
    saved("restore", report(whole, 2, {first, second}, {one}), {"gross"}, "back",
          "2026-01-13T09:00:00Z");
    EXPECT_FALSE(intact());
}

}  // namespace
}  // namespace corvel::data
