#include "corvel_engine/results/financial_metric_result.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/tests/support/finance_fixtures.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace corvel::engine {
namespace {

using namespace fixtures;

FinancialTrace trace(const QString& recordId, TraceReason reason,
                     std::optional<CalculationVersion> version = std::nullopt) {
    return FinancialTrace::create(
               FinancialTraceFields{.calculationVersion = version.value_or(metricsVersion()),
                                    .effectiveDate = date(2024, 1, 5),
                                    .identity = ContributionIdentity::direct,
                                    .propertyId = QStringLiteral("p1"),
                                    .reason = reason,
                                    .recordId = recordId,
                                    .recordType = "expense_record",
                                    .signedAmount = money(100)})
        .value();
}

FinancialNotice notice(const char* code, const char* key, QList<QString> ids = {}) {
    return FinancialNotice::create(ids, code, key).value();
}

FinanceContractResult<FinancialMetricResult> make(const QString& quality,
                                                  std::optional<FinancialValue> value,
                                                  const QString& metricId = "operating_expenses",
                                                  const QString& resultId = "result-1") {
    const FinancialBasis basis = metricId == QStringLiteral("operating_expenses")
                                     ? FinancialBasis::recordedCost
                                     : FinancialBasis::basisIndependent;
    return FinancialMetricResult::create(FinancialMetricResultFields{
        .resultId = resultId,
        .request = metricRequest({.metricId = metricId, .basis = basis}),
        .qualityCode = quality,
        .value = std::move(value)});
}

TEST(FinancialMetricResultTest, QualityAndValueMustAgree) {
    using C = FinanceContractFailureCode;
    const FinancialValue zero = MoneyFinancialValue(money(0));
    const FinancialValue cent = MoneyFinancialValue(money(1));
    const FinancialValue ratio = RatioFinancialValue(ExactRatio::one());
    struct Case {
        const char* quality;
        std::optional<FinancialValue> value;
        std::optional<C> refusal;
    };
    const std::vector<Case> cases{
        {"unavailable", cent, C::invalidQualityValuePair},
        {"unavailable", std::nullopt, std::nullopt},
        {"true_zero", zero, std::nullopt},
        {"true_zero", cent, C::invalidQualityValuePair},
        {"true_zero", std::nullopt, C::invalidQualityValuePair},
        {"complete", zero, std::nullopt},
        {"complete", std::nullopt, C::invalidQualityValuePair},
        {"partial", std::nullopt, std::nullopt},
        {"complete", ratio, C::invalidQualityValuePair},
        {"nearly", cent, C::unknownQualityCode},
    };
    for (const Case& c : cases) {
        const auto result = make(c.quality, c.value);
        if (c.refusal) {
            ASSERT_FALSE(result.has_value()) << c.quality;
            EXPECT_EQ(result.error().code(), *c.refusal) << c.quality;
        } else {
            EXPECT_TRUE(result.has_value()) << c.quality;
        }
    }
    EXPECT_EQ(make("unavailable", std::nullopt, "receipt_document_coverage").error().code(),
              C::section05CalculationProhibited);
    EXPECT_EQ(make("unavailable", std::nullopt, "operating_expenses", "result 1").error().code(),
              C::section05CalculationProhibited);
    EXPECT_EQ(make("unavailable", std::nullopt, "operating_expenses", QString(129, QChar(u'a')))
                  .error()
                  .code(),
              C::section05CalculationProhibited);
}

TEST(FinancialMetricResultTest, TracesMustBeConsistent) {
    const auto withTraces = [](QList<FinancialTrace> contributions,
                               QList<FinancialTrace> exclusions) {
        return FinancialMetricResult::create(FinancialMetricResultFields{
            .resultId = "result-1",
            .request = metricRequest(
                {.metricId = "operating_expenses", .basis = FinancialBasis::recordedCost}),
            .qualityCode = "partial",
            .contributions = std::move(contributions),
            .exclusions = std::move(exclusions)});
    };
    const CalculationVersion other = CalculationVersionRegistry::moneyTypes();
    EXPECT_TRUE(withTraces({trace("r2", TraceReason::includedDirect),
                            trace("r1", TraceReason::includedDirect)},
                           {trace("r3", TraceReason::excludedOutsidePeriod)})
                    .has_value());
    EXPECT_EQ(withTraces({}, {trace("r1", TraceReason::includedDirect)}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::excludedArchived)}, {}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::includedDirect)},
                         {trace("r1", TraceReason::excludedOutsideScope)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({trace("r1", TraceReason::includedDirect, other)}, {}).error().code(),
              FinanceContractFailureCode::invalidTrace);
    // Equal traces that meet only once their list is sorted.
    EXPECT_EQ(withTraces({trace("r2", TraceReason::includedDirect),
                          trace("r1", TraceReason::includedDirect)},
                         {trace("r1", TraceReason::excludedOutsideScope)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
    EXPECT_EQ(withTraces({}, {trace("r2", TraceReason::excludedOutsideScope),
                              trace("r1", TraceReason::excludedOutsidePeriod),
                              trace("r2", TraceReason::excludedArchived)})
                  .error()
                  .code(),
              FinanceContractFailureCode::invalidTrace);
}

TEST(FinancialMetricResultTest, SortsListsAndWritesItsJsonInOrder) {
    const FinancialMetricResult result =
        FinancialMetricResult::create(
            FinancialMetricResultFields{
                .resultId = "result-1",
                .request = metricRequest(
                    {.metricId = "operating_expenses", .basis = FinancialBasis::recordedCost}),
                .qualityCode = "complete",
                .value = MoneyFinancialValue(money(250)),
                .warnings = {notice("partial", "finance.b.key"),
                             notice("partial", "finance.a.key", {"z"}),
                             notice("partial", "finance.a.key", {"y"}),
                             notice("missing_treatment", "finance.z.key")},
                .assumptions = {FinancialAssumption::create("b_code", "finance.b").value(),
                                FinancialAssumption::create("a_code", "finance.a").value()},
                .contributions = {trace("r2", TraceReason::includedDirect),
                                  trace("r1", TraceReason::includedDirect)},
                .exclusions = {trace("r3", TraceReason::excludedOutsidePeriod)}})
            .value();
    QList<QString> order;
    for (const FinancialNotice& n : result.warnings()) {
        order.append(n.code().code() + "/" + n.messageKey() + "/" + n.affectedIds().join(","));
    }
    EXPECT_EQ(order, (QList<QString>{"missing_treatment/finance.z.key/", "partial/finance.a.key/y",
                                     "partial/finance.a.key/z", "partial/finance.b.key/"}));
    EXPECT_EQ(result.assumptions().first().code(), QStringLiteral("a_code"));
    EXPECT_EQ(result.contributions().first().recordId(), QStringLiteral("r1"));

    const base::JsonObject json = result.toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"result_id", "request", "producer_authority_owner", "value", "unit",
                              "basis", "quality", "warnings", "assumptions", "trace_summary",
                              "contributions", "exclusions", "calculation_version"}));
    EXPECT_EQ(json.value("trace_summary"),
              base::JsonValue(base::JsonObject{{"included_count", 2}, {"excluded_count", 1}}));
    EXPECT_EQ(json.value("producer_authority_owner"), base::JsonValue("SECTION-05"));
    EXPECT_EQ(json.value("basis"), base::JsonValue("recorded_cost"));

    // The streamed digest is the digest of the written document.
    JsonDigestWriter writer;
    result.writeJson(writer);
    EXPECT_EQ(writer.finishHex(), compactJsonDigest(json));
}

// Traces handed over as rows are checked, sorted and written as the same
// traces handed over as objects, and become those objects when read.
TEST(FinancialMetricResultTest, TracesKeptAsRowsMatchTheirObjects) {
    struct Records {
        std::vector<FinancialTraceRecord> records;
        Money amount = money(100);
    };
    const auto records = std::make_shared<Records>();
    for (const char* id : {"r1", "r2", "r3"}) {
        records->records.push_back(
            FinancialTraceRecord::create({.effectiveDate = date(2024, 1, 5),
                                          .identity = ContributionIdentity::direct,
                                          .propertyId = QStringLiteral("p1"),
                                          .recordId = id,
                                          .recordType = "expense_record"})
                .value());
    }
    using Traced = std::pair<int, TraceReason>;
    const auto fields = [](bool asRows, const std::shared_ptr<Records>& owner,
                           const std::vector<Traced>& included,
                           const std::vector<Traced>& excluded) {
        FinancialMetricResultFields f{
            .resultId = "result-1",
            .request = metricRequest(
                {.metricId = "operating_expenses", .basis = FinancialBasis::recordedCost}),
            .qualityCode = "partial"};
        for (const auto& [list, rows, traced] :
             {std::tuple{&f.contributions, &f.contributionRows, &included},
              std::tuple{&f.exclusions, &f.exclusionRows, &excluded}}) {
            for (const auto& [index, reason] : *traced) {
                const FinancialTraceRecord& record =
                    owner->records[static_cast<std::size_t>(index)];
                if (asRows) {
                    rows->push_back(record.row(reason, owner->amount));
                } else {
                    list->append(record.trace(reason, owner->amount, metricsVersion()));
                }
            }
        }
        if (asRows) {
            f.rowOwner = owner;
        }
        return f;
    };
    const TraceReason in = TraceReason::includedDirect;
    const TraceReason out = TraceReason::excludedOutsidePeriod;
    struct Case {
        std::vector<Traced> included;
        std::vector<Traced> excluded;
        bool accepted;
    };
    const std::vector<Case> cases{
        {{{1, in}, {0, in}}, {{2, out}}, true},
        {{}, {{2, out}, {0, out}}, true},
        {{{0, out}}, {}, false},
        {{}, {{0, in}}, false},
        // Equal traces that meet only once their list is sorted.
        {{{1, in}, {0, in}}, {{0, out}}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto rows = FinancialMetricResult::create(fields(true, records, c.included, c.excluded));
        const auto objects =
            FinancialMetricResult::create(fields(false, records, c.included, c.excluded));
        ASSERT_EQ(objects.has_value(), c.accepted) << i;
        ASSERT_EQ(rows.has_value(), c.accepted) << i;
        if (!c.accepted) {
            EXPECT_EQ(rows.error().code(), FinanceContractFailureCode::invalidTrace) << i;
            continue;
        }
        EXPECT_EQ(rows->traceSummary(), objects->traceSummary()) << i;
        JsonDigestWriter fromRows;
        rows->writeJson(fromRows);
        JsonDigestWriter fromObjects;
        objects->writeJson(fromObjects);
        EXPECT_EQ(fromRows.finishHex(), fromObjects.finishHex()) << i;
        // A copy made before the traces are read shares them once they are.
        const FinancialMetricResult copy = *rows;
        EXPECT_EQ(*rows, *objects) << i;
        EXPECT_EQ(&copy.contributions(), &rows->contributions()) << i;
        EXPECT_EQ(rows->toJson(), objects->toJson()) << i;
    }
    // Rows and objects are not handed over together.
    FinancialMetricResultFields both = fields(true, records, {{0, in}}, {});
    both.exclusions.append(records->records[2].trace(out, records->amount, metricsVersion()));
    EXPECT_FALSE(FinancialMetricResult::create(std::move(both)).has_value());
}

TEST(FinancialValueTest, KindsAndLimits) {
    EXPECT_EQ(
        CountFinancialValue::create(base::BigInteger("9223372036854775808")).error().operation(),
        QStringLiteral("count_financial_value_create"));
    EXPECT_TRUE(CountFinancialValue::create(base::BigInteger("-9223372036854775808")).has_value());
    EXPECT_FALSE(MoneyPerCountFinancialValue::create(0, money(1), MetricUnit::moneyPerNight));
    EXPECT_FALSE(MoneyPerCountFinancialValue::create(1, money(1), MetricUnit::money));
    const auto perStay =
        MoneyPerCountFinancialValue::create(3, money(-900), MetricUnit::moneyPerStay).value();
    EXPECT_EQ(base::writeCompactJson(FinancialValue(perStay).toJson()),
              QByteArray(R"({"unit":"money_per_stay","money_numerator":{"minor_units":"-900",)"
                         R"("currency_code":"USD"},"denominator_count":"3"})"));
    EXPECT_EQ(base::writeCompactJson(FinancialValue(CountFinancialValue(7)).toJson()),
              QByteArray(R"({"unit":"count","count":"7"})"));
    EXPECT_TRUE(FinancialValue(RatioFinancialValue(ExactRatio::zero())).isZero());
    EXPECT_EQ(FinancialValue(perStay).unit(), MetricUnit::moneyPerStay);
}

}  // namespace
}  // namespace corvel::engine
