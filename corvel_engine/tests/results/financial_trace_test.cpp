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

// A record made once gives the traces FinancialTrace::create makes from the
// same fields: the same values, order and bytes, and the same refusals.
TEST(FinancialTraceTest, ARecordGivesTheTracesOfItsFields) {
    const auto recordOf = [](const FinancialTraceFields& f) {
        return FinancialTraceRecord::create({.effectiveDate = f.effectiveDate,
                                             .identity = f.identity,
                                             .propertyId = f.propertyId,
                                             .recordId = f.recordId,
                                             .recordType = f.recordType,
                                             .allocationLineId = f.allocationLineId,
                                             .categoryId = f.categoryId,
                                             .componentId = f.componentId,
                                             .coveragePeriod = f.coveragePeriod,
                                             .importIds = f.importIds,
                                             .sourceIds = f.sourceIds,
                                             .sourceRevision = f.sourceRevision,
                                             .stageBResultId = f.stageBResultId,
                                             .stayIds = f.stayIds,
                                             .treatmentId = f.treatmentId});
    };
    auto plain = baseFields();
    auto full = baseFields();
    full.effectiveDate.reset();
    full.coveragePeriod = range(date(2024, 1, 1), date(2024, 1, 31));
    full.identity = ContributionIdentity::allocation;
    full.allocationLineId = QStringLiteral("line-1");
    full.categoryId = QStringLiteral("cat-1");
    full.componentId = QStringLiteral("fee");
    full.importIds = {"imp-2", "imp-1"};
    full.sourceIds = {"src-1"};
    full.sourceRevision = 4;
    full.stageBResultId = QStringLiteral("stage-b-1");
    full.stayIds = {"s2", "s1", "s2"};
    full.treatmentId = QStringLiteral("operating_expense");
    full.signedAmount = money(-250, "EUR");
    full.reason = TraceReason::excludedIncompleteRentalUse;
    for (const FinancialTraceFields& f : {plain, full}) {
        const FinancialTrace made = FinancialTrace::create(f).value();
        const FinancialTrace stamped =
            recordOf(f).value().trace(f.reason, *f.signedAmount, f.calculationVersion);
        EXPECT_EQ(stamped, made);
        EXPECT_EQ(stamped.compareTo(made), 0);
        EXPECT_EQ(stamped.compactJson(), base::writeCompactJson(made.toJson()));
        EXPECT_EQ(stamped.withKeptCompactJson().compactJson(), stamped.compactJson());
        EXPECT_EQ(stamped.withKeptCompactJson(), stamped);
    }

    auto badLine = baseFields();
    badLine.identity = ContributionIdentity::allocation;
    auto badId = baseFields();
    badId.sourceIds = {"bad id"};
    auto unknown = baseFields();
    unknown.treatmentId = QStringLiteral("supplies");
    for (const FinancialTraceFields& f : {badLine, badId, unknown}) {
        const auto refused = recordOf(f);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), FinancialTrace::create(f).error());
    }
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
