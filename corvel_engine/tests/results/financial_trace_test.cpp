#include "corvel_engine/results/financial_trace.h"
#include "corvel_engine/results/financial_notice.h"
#include "corvel_engine/tests/support/finance_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::engine {
namespace {

using namespace fixtures;

FinancialTraceFields baseFields() {
    return FinancialTraceFields{.calculationVersion = metricsVersion(),
                                .effectiveDate = date(2024, 1, 5),
                                .identity = ContributionIdentity::direct,
                                .propertyId = QStringLiteral("p1"),
                                .reason = TraceReason::includedDirect,
                                .recordId = "r1",
                                .recordType = "expense_record",
                                .signedAmount = money(1234)};
}

TEST(FinancialTraceTest, MalformedTracesAreRefused) {
    struct Case {
        const char* name;
        FinancialTraceFields fields;
    };
    std::vector<Case> cases;
    {
        auto f = baseFields();
        f.coveragePeriod = range(date(2024, 1, 1), date(2024, 1, 31));
        cases.push_back({"both dates", f});
    }
    {
        auto f = baseFields();
        f.effectiveDate.reset();
        cases.push_back({"no date", f});
    }
    {
        auto f = baseFields();
        f.signedCount = base::BigInteger(1);
        cases.push_back({"amount and count", f});
    }
    {
        auto f = baseFields();
        f.signedAmount.reset();
        cases.push_back({"neither amount nor count", f});
    }
    {
        auto f = baseFields();
        f.sourceRevision = 0;
        cases.push_back({"revision 0", f});
    }
    {
        auto f = baseFields();
        f.identity = ContributionIdentity::allocation;
        cases.push_back({"allocation without line", f});
    }
    {
        auto f = baseFields();
        f.stayIds = {"s1", "bad id"};
        cases.push_back({"space in stay ids", f});
    }
    {
        auto f = baseFields();
        f.recordId = "";
        cases.push_back({"empty record id", f});
    }
    {
        auto f = baseFields();
        f.signedAmount.reset();
        f.signedCount = base::BigInteger("9223372036854775808");
        cases.push_back({"count beyond 64 bits", f});
    }
    for (const Case& c : cases) {
        const auto result = FinancialTrace::create(c.fields);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code(), FinanceContractFailureCode::invalidTrace) << c.name;
        EXPECT_EQ(result.error().operation(), QStringLiteral("financial_trace_create"));
    }

    auto unknown = baseFields();
    unknown.treatmentId = QStringLiteral("supplies");
    EXPECT_EQ(FinancialTrace::create(unknown).error().code(),
              FinanceContractFailureCode::unknownTreatment);
    auto known = baseFields();
    known.treatmentId = QStringLiteral("operating_expense");
    EXPECT_TRUE(FinancialTrace::create(known).has_value());
}

TEST(FinancialTraceTest, JsonOmitsAbsentOptionalKeysAndCanonicalisesLists) {
    auto f = baseFields();
    f.sourceIds = {"b", "a", "b"};
    const FinancialTrace trace = FinancialTrace::create(f).value();
    EXPECT_EQ(trace.sourceIds(), (QList<QString>{"a", "b"}));
    const base::JsonObject json = trace.toJson();
    EXPECT_EQ(
        json.keys(),
        (QList<QString>{"effective_date", "record_type", "record_id", "property_id",
                        "signed_amount", "signed_count", "treatment_id", "category_id",
                        "contribution_identity", "allocation_line_id", "stage_b_result_id",
                        "source_ids", "import_ids", "stay_ids", "calculation_version", "reason"}));
    EXPECT_EQ(json.value("effective_date"), base::JsonValue("2024-01-05"));
    EXPECT_TRUE(json.value("signed_count").isNull());
    EXPECT_EQ(json.value("reason"), base::JsonValue("included_direct"));

    auto c = baseFields();
    c.effectiveDate.reset();
    c.coveragePeriod = range(date(2024, 1, 1), date(2024, 1, 31));
    c.componentId = QStringLiteral("fee");
    c.sourceRevision = 3;
    c.signedAmount.reset();
    c.signedCount = base::BigInteger(-2);
    const FinancialTrace covering = FinancialTrace::create(c).value();
    EXPECT_EQ(covering.dateLabel(), QStringLiteral("Coverage 2024-01-01 through 2024-01-31"));
    const base::JsonObject cj = covering.toJson();
    EXPECT_EQ(cj.keys().mid(0, 4), (QList<QString>{"effective_date", "coverage_period",
                                                   "component_id", "source_revision"}));
    EXPECT_TRUE(cj.value("effective_date").isNull());
    EXPECT_EQ(cj.value("source_revision"), base::JsonValue(3));
    EXPECT_EQ(cj.value("signed_count"), base::JsonValue("-2"));

    // The direct writer gives the bytes of the written document.
    for (const FinancialTrace& t : {trace, covering}) {
        QByteArray direct;
        t.appendCompactJson(direct);
        EXPECT_EQ(direct, base::writeCompactJson(t.toJson()));
    }
}

TEST(FinancialTraceTest, OrderUsesFiveKeysOnly) {
    auto a = baseFields();
    auto b = baseFields();
    b.signedAmount = money(1);
    b.reason = TraceReason::excludedOutsidePeriod;
    EXPECT_EQ(FinancialTrace::create(a)->compareTo(FinancialTrace::create(b).value()), 0);
    b.componentId = QStringLiteral("x");
    EXPECT_LT(FinancialTrace::create(a)->compareTo(FinancialTrace::create(b).value()), 0);
    auto earlier = baseFields();
    earlier.effectiveDate.reset();
    earlier.coveragePeriod = range(date(2024, 1, 4), date(2024, 1, 9));
    earlier.recordType = "zzz";
    EXPECT_GT(FinancialTrace::create(a)->compareTo(FinancialTrace::create(earlier).value()), 0);
}

TEST(FinancialNoticeTest, ChecksCodeKeyAndIds) {
    const auto ok = FinancialNotice::create({"b", "a", "a"}, "partial", "finance.x.warning_y");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->affectedIds(), (QList<QString>{"a", "b"}));
    EXPECT_EQ(ok->toJson().keys(),
              (QList<QString>{"code", "severity", "message_key", "affected_ids"}));
    EXPECT_EQ(ok->toJson().value("severity"), base::JsonValue("warning"));

    EXPECT_EQ(FinancialNotice::create({}, "partial", "Finance.x").error().code(),
              FinanceContractFailureCode::malformedMessageKey);
    EXPECT_EQ(FinancialNotice::create({}, "partial", "finance").error().code(),
              FinanceContractFailureCode::malformedMessageKey);
    EXPECT_EQ(FinancialNotice::create({"bad id"}, "partial", "finance.x").error().code(),
              FinanceContractFailureCode::malformedMessageKey);
    const auto unknown = FinancialNotice::create({}, "mostly_fine", "finance.x");
    EXPECT_EQ(unknown.error().code(), FinanceContractFailureCode::unknownQualityCode);
    EXPECT_EQ(unknown.error().operation(), QStringLiteral("financial_quality_code_lookup"));
}

}  // namespace
}  // namespace corvel::engine
