#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/nightly/nightly_test_support.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

#include <climits>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

QList<std::int64_t> amountsOf(const NightlyAllocation& allocation) {
    QList<std::int64_t> amounts;
    for (const NightlyValueLine& line : allocation.effectiveLines()) {
        amounts.append(line.amount().minorUnits());
    }
    return amounts;
}

QList<std::optional<std::int64_t>> ranksOf(const NightlyAllocation& allocation) {
    QList<std::optional<std::int64_t>> ranks;
    for (const NightlyValueLine& line : allocation.effectiveLines()) {
        ranks.append(line.remainderRank());
    }
    return ranks;
}

template <class T>
void expectFailure(const NightlyAllocationResult<T>& result, NightlyAllocationFailureCode code,
                   const char* operation, const QList<QString>& safeIds) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              NightlyAllocationFailure(code, QString::fromLatin1(operation), safeIds))
        << result.error().toString().toStdString();
}

using corvel::engine::fixtures::compact;

}  // namespace

TEST(NightlyAllocationEngineTest, SpreadsTheTotalOverTheNightsEarliestFirst) {
    struct Case {
        std::int64_t total;
        QList<std::int64_t> expected;
    };
    const Case cases[] = {
        {1000, {334, 333, 333}}, {-1000, {-334, -333, -333}},
        {1001, {334, 334, 333}}, {0, {0, 0, 0}},
        {2, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const NightlyAllocation allocation = allocationFor({.total = c.total});
        EXPECT_EQ(amountsOf(allocation), c.expected);
        EXPECT_EQ(ranksOf(allocation), (QList<std::optional<std::int64_t>>{0, 1, 2}));
        EXPECT_EQ(allocation.coverage(), NightlyAllocationCoverage::derived);
        EXPECT_EQ(allocation.warningCodes(), QList<QString>{"nightly_values_derived"});
        EXPECT_TRUE(allocation.supersededDerivedLines().isEmpty());
        EXPECT_FALSE(allocation.confirmedExactSupersededDerived());
        ASSERT_TRUE(allocation.derivedApportionment().has_value());
        for (const NightlyValueLine& line : allocation.effectiveLines()) {
            EXPECT_EQ(line.provenance(), NightlyValueProvenance::deterministicallyDerived);
            EXPECT_TRUE(line.sourceLineIds().isEmpty());
        }
    }

    const NightlyAllocation allocation = allocationFor({});
    const NightlyValueLine& first = allocation.effectiveLines().first();
    EXPECT_EQ(first.lineId(),
              QStringLiteral("nightly-line:") + fingerprintDigest(u"stay-1:2024-05-01").left(32));
    EXPECT_EQ(compact(first.toJson()),
              QByteArray(R"({"line_id":")") + first.lineId().toUtf8() +
                  R"(","stay_id":"stay-1","property_id":"p1","night_date":"2024-05-01",)"
                  R"("amount":{"minor_units":"334","currency_code":"USD"},"provenance":"derived",)"
                  R"("source_line_ids":[],"remainder_rank":0})");
    const base::JsonObject json = allocation.toJson();
    EXPECT_EQ(*json.find(QStringLiteral("quality_code")), base::JsonValue("nightly_derived"));
    EXPECT_EQ(*json.find(QStringLiteral("eligible_night_count")), base::JsonValue(3));
    EXPECT_EQ(*json.find(QStringLiteral("effective_night_count")), base::JsonValue(3));
    EXPECT_EQ(json.keys().first(), QStringLiteral("schema_version"));
    EXPECT_EQ(json.keys().last(), QStringLiteral("result_fingerprint_sha256"));
}

TEST(NightlyAllocationEngineTest, ExactLinesOnEveryNightKeepTheirAmountsAndSupersedePriorLines) {
    using P = NightlyValueProvenance;
    struct Case {
        P second;
        P third;
        NightlyAllocationCoverage coverage;
        bool confirmedSupersedes;
    };
    const Case cases[] = {
        {P::sourceProvidedExact, P::sourceProvidedExact, NightlyAllocationCoverage::exact, false},
        {P::userConfirmedExact, P::userConfirmedExact, NightlyAllocationCoverage::mixed, true},
    };
    const PriorDerivedNightlyLine prior =
        PriorDerivedNightlyLine::create(money(333), QStringLiteral("old-2"), day("2024-05-02"),
                                        QStringLiteral("nightly-result:old"), QStringLiteral("p1"),
                                        QStringLiteral("stay-1"))
            .value();
    for (const Case& c : cases) {
        const QList<NightlyValueLine> exact{
            exactLine("e1", "2024-05-01", 400),
            exactLine("e2", "2024-05-02", 300, "stay-1", "p1", c.second),
            exactLine("e3", "2024-05-03", 300, "stay-1", "p1", c.third),
        };
        const NightlyAllocationRequest request =
            NightlyAllocationRequest::create(
                money(1000), registered("nightly-allocation"), currency(),
                QStringLiteral("portfolio-1"), false, QStringLiteral("p1"), QStringLiteral("r1"),
                QStringLiteral("stay-1"), stayRange("2024-05-01", "2024-05-04"), exact, {prior})
                .value();
        const NightlyAllocation allocation = NightlyAllocationEngine::calculate(request).value();
        EXPECT_EQ(allocation.coverage(), c.coverage);
        EXPECT_EQ(amountsOf(allocation), (QList<std::int64_t>{400, 300, 300}));
        EXPECT_FALSE(allocation.derivedApportionment().has_value());
        EXPECT_TRUE(allocation.warningCodes().isEmpty());
        EXPECT_EQ(allocation.supersededDerivedLines(), QList<PriorDerivedNightlyLine>{prior});
        EXPECT_EQ(allocation.confirmedExactSupersededDerived(), c.confirmedSupersedes);
    }

    const QList<NightlyValueLine> confirmedOnly{
        exactLine("e1", "2024-05-01", 500, "stay-1", "p1", P::userConfirmedExact),
        exactLine("e2", "2024-05-02", 500, "stay-1", "p1", P::userConfirmedExact),
    };
    EXPECT_EQ(allocationFor({.checkOut = "2024-05-03", .exact = confirmedOnly}).coverage(),
              NightlyAllocationCoverage::userConfirmedExact);

    // One minor unit away from the total cannot be reconciled.
    expectFailure(
        NightlyAllocationEngine::calculate(
            requestFor({.checkOut = "2024-05-03", .total = 1001, .exact = confirmedOnly}).value()),
        NightlyAllocationFailureCode::reconciliationMismatch, "nightly_allocation_calculate",
        {"stay-1"});
}

TEST(NightlyAllocationEngineTest, NegativeRemainderGoesToTheUncoveredNights) {
    // Nights 1 and 3 of four are exact (600 together); the total of 595 leaves -5
    // for nights 2 and 4, the earlier taking the odd unit.
    const NightlyAllocation allocation =
        allocationFor({.checkOut = "2024-05-05",
                       .total = 595,
                       .exact = {exactLine("b-exact", "2024-05-03", 300),
                                 exactLine("a-exact", "2024-05-01", 300)}});
    EXPECT_EQ(amountsOf(allocation), (QList<std::int64_t>{300, -3, 300, -2}));
    EXPECT_EQ(ranksOf(allocation),
              (QList<std::optional<std::int64_t>>{std::nullopt, 0, std::nullopt, 1}));
    EXPECT_EQ(allocation.coverage(), NightlyAllocationCoverage::mixed);
    EXPECT_EQ(allocation.warningCodes(), QList<QString>{"nightly_values_mixed"});
    for (const NightlyValueLine& line : allocation.effectiveLines()) {
        if (!line.isExact()) {
            EXPECT_EQ(line.sourceLineIds(), (QList<QString>{"a-exact", "b-exact"}));
        }
    }
}

TEST(NightlyAllocationEngineTest, RefusesBadRequestsAndLines) {
    const char* requestOp = "nightly_allocation_request_create";
    using Code = NightlyAllocationFailureCode;
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-05-04", 10)}}), Code::dateOutsideStay,
                  requestOp, {"stay-1"});
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-04-30", 10)}}), Code::dateOutsideStay,
                  requestOp, {"stay-1"});
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-05-02", 10, "stay-2")}}),
                  Code::dateOutsideStay, requestOp, {"stay-1"});
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-05-02", 10, "stay-1", "p2")}}),
                  Code::dateOutsideStay, requestOp, {"stay-1"});
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-05-02", 10),
                                        exactLine("e2", "2024-05-02", 10)}}),
                  Code::duplicateLine, requestOp, {"stay-1"});
    expectFailure(requestFor({.exact = {exactLine("e1", "2024-05-01", 10),
                                        exactLine("e1", "2024-05-02", 10)}}),
                  Code::duplicateLine, requestOp, {"stay-1"});
    expectFailure(requestFor({.stayId = "stay 1"}), Code::malformedStableId, requestOp, {});
    const NightlyValueLine euroLine =
        NightlyValueLine::authoritative(
            money(10, "EUR"), QStringLiteral("e1"), day("2024-05-02"), QStringLiteral("p1"),
            NightlyValueProvenance::sourceProvidedExact, {}, QStringLiteral("stay-1"))
            .value();
    expectFailure(requestFor({.exact = {euroLine}}), Code::currencyMismatch, requestOp, {"stay-1"});
    expectFailure(
        NightlyAllocationRequest::create(
            money(1000, "EUR"), registered("nightly-allocation"), currency(),
            QStringLiteral("portfolio-1"), false, QStringLiteral("p1"), QStringLiteral("r1"),
            QStringLiteral("stay-1"), stayRange("2024-05-01", "2024-05-04")),
        Code::currencyMismatch, requestOp, {"stay-1"});
    expectFailure(
        NightlyAllocationRequest::create(money(1000), registered("rate-analysis"), currency(),
                                         QStringLiteral("portfolio-1"), false, QStringLiteral("p1"),
                                         QStringLiteral("r1"), QStringLiteral("stay-1"),
                                         stayRange("2024-05-01", "2024-05-04")),
        Code::calculationVersionMismatch, requestOp, {});

    const char* lineOp = "nightly_value_line_authoritative";
    expectFailure(NightlyValueLine::authoritative(money(1), QStringLiteral("e1"), day("2024-05-01"),
                                                  QStringLiteral("p1"),
                                                  NightlyValueProvenance::deterministicallyDerived,
                                                  {}, QStringLiteral("stay-1")),
                  Code::invalidProvenance, lineOp, {});
    expectFailure(NightlyValueLine::authoritative(
                      money(1), QStringLiteral("e1"), day("2024-05-01"), QStringLiteral("p1"),
                      NightlyValueProvenance::sourceProvidedExact, {QStringLiteral("bad id")},
                      QStringLiteral("stay-1")),
                  Code::malformedStableId, lineOp, {});
    expectFailure(PriorDerivedNightlyLine::create(money(1), QStringLiteral("l1"), day("2024-05-01"),
                                                  QStringLiteral(""), QStringLiteral("p1"),
                                                  QStringLiteral("stay-1")),
                  Code::malformedStableId, "prior_derived_nightly_line_create", {});
}

TEST(NightlyAllocationEngineTest, RemainderBeyondSixtyFourBitsIsOverflow) {
    expectFailure(
        NightlyAllocationEngine::calculate(
            requestFor({.total = LLONG_MAX, .exact = {exactLine("e1", "2024-05-01", -1)}}).value()),
        NightlyAllocationFailureCode::overflow, "nightly_allocation_calculate", {"stay-1"});
}

TEST(NightlyAllocationEngineTest, SameRequestSameIdsAndFingerprint) {
    const NightlyAllocation first = allocationFor({});
    const NightlyAllocation again = allocationFor({});
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(first.toJson())),
              base::writeCompactJson(base::JsonValue(again.toJson())));
    EXPECT_TRUE(first.resultId().startsWith(QStringLiteral("nightly-result:")));
    EXPECT_EQ(first.resultId().size(), 15 + 32);
    EXPECT_EQ(first.resultFingerprint().size(), 64);

    const NightlyAllocation renamed = allocationFor({.requestId = "request-other"});
    EXPECT_NE(renamed.resultId(), first.resultId());
    EXPECT_NE(renamed.resultFingerprint(), first.resultFingerprint());
    for (qsizetype i = 0; i < first.effectiveLines().size(); ++i) {
        EXPECT_EQ(renamed.effectiveLines()[i].lineId(), first.effectiveLines()[i].lineId());
    }
}
