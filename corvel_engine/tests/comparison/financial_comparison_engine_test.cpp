#include "corvel_engine/comparison/financial_comparison_engine.h"
#include "corvel_engine/comparison/comparison_period_pair_factory.h"
#include "corvel_engine/comparison/exact_comparison_values.h"
#include "corvel_engine/tests/comparison/metric_result_builders.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

#include <climits>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

const ResolvedFinancialScope defaultScope =
    scopeOf(FinancialScopeKind::portfolio, {}, {"p1", "p2"});

struct ComparisonRecipe {
    const char* metricId = "gross_revenue";
    FinancialBasis basis = FinancialBasis::basisIndependent;
    ResolvedPeriod periodA = monthPeriod(3);
    ResolvedPeriod periodB = monthPeriod(1);
    ResolvedFinancialScope scope = defaultScope;
    std::optional<ResolvedFinancialScope> baselineScope = std::nullopt;
    ComparisonNormalizationKind normalization = ComparisonNormalizationKind::none;
};

ComparisonResult<FinancialComparisonRequest> comparisonRequestFor(const ComparisonRecipe& recipe) {
    return FinancialComparisonRequest::create(
        QStringLiteral("comparison-1"),
        ComparisonPeriodPairFactory::fromResolved(recipe.periodA, recipe.periodB).value(), recipe.scope,
        recipe.baselineScope, QString::fromLatin1(recipe.metricId), recipe.basis, std::nullopt,
        ComparisonNormalization::create(recipe.normalization).value(), registered("comparison"));
}

FinancialMetricResult sideResult(const ComparisonRecipe& recipe, bool sideA,
                                 std::optional<FinancialValue> value,
                                 const char* quality = "complete") {
    return metricResult({.metricId = recipe.metricId,
                         .basis = recipe.basis,
                         .scope = sideA ? recipe.scope : recipe.baselineScope.value_or(recipe.scope),
                         .period = sideA ? recipe.periodA : recipe.periodB,
                         .value = std::move(value),
                         .quality = value ? quality : "unavailable",
                         .resultId = sideA ? "result-a" : "result-b"});
}

ComparisonResult<FinancialComparisonResult> compare(const ComparisonRecipe& recipe,
                                                    std::optional<FinancialValue> a,
                                                    std::optional<FinancialValue> b) {
    return FinancialComparisonEngine::calculate(comparisonRequestFor(recipe).value(),
                                                sideResult(recipe, true, std::move(a)),
                                                sideResult(recipe, false, std::move(b)));
}

QList<QString> warningTexts(const FinancialComparisonResult& result) {
    QList<QString> texts;
    for (ComparisonWarningCode warning : result.warnings()) {
        texts.append(base::enumText(warning));
    }
    return texts;
}

ExactRatio fraction(std::int64_t numerator, std::int64_t denominator = 1) {
    return ExactRatio::create(numerator, denominator).value();
}

}  // namespace

TEST(FinancialComparisonEngineTest, MoneyDirectionsStatesAndPercentages) {
    using D = ComparisonDirection;
    using S = ComparisonChangeState;
    struct Case {
        std::int64_t a;
        std::int64_t b;
        D direction;
        S state;
        std::optional<ExactRatio> percentage;
        QList<QString> warnings;
    };
    const Case cases[] = {
        {0, 0, D::noChange, S::bothZero, std::nullopt, {}},
        {50, 0, D::increased, S::zeroBaseline, std::nullopt, {"zero_baseline"}},
        {0, 80, D::decreased, S::calculated, fraction(-1), {}},
        {-5, 10, D::decreased, S::signTransition, std::nullopt, {"sign_transition"}},
        {-5, -10, D::increased, S::negativeBaseline, std::nullopt, {"negative_baseline"}},
        {150, 100, D::increased, S::calculated, fraction(1, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " against " << c.b);
        const FinancialComparisonResult result =
            compare({}, moneyValue(c.a), moneyValue(c.b)).value();
        EXPECT_EQ(result.direction(), c.direction);
        EXPECT_EQ(result.changeState(), c.state);
        EXPECT_EQ(result.percentageChange(), c.percentage);
        EXPECT_EQ(warningTexts(result), c.warnings);
        EXPECT_EQ(result.comparability(), ComparisonComparability::comparable);
        EXPECT_EQ(result.quality(),
                  c.warnings.isEmpty() ? ComparisonQuality::complete : ComparisonQuality::warning);
        EXPECT_FALSE(result.percentagePointChange().has_value());
        EXPECT_EQ(result.absoluteChangeAMinusB()->exactValue(), fraction(c.a - c.b));
        const base::JsonObject json = result.toJson();
        EXPECT_EQ(
            *json.find(QStringLiteral("percentage_change_scale")),
            c.percentage ? base::JsonValue("fraction_of_positive_baseline") : base::JsonValue());
    }
}

TEST(FinancialComparisonEngineTest, RatiosGetPercentagePointsAndToleratePeriodLengths) {
    const ComparisonRecipe ratio{.metricId = "average_stay_length", .periodB = monthPeriod(2)};
    const FinancialComparisonResult up =
        compare(ratio, ratioValue(3, 10), ratioValue(1, 10)).value();
    EXPECT_EQ(up.percentagePointChange(), fraction(20));
    EXPECT_FALSE(up.percentageChange().has_value());
    // 31 against 29 days: a ratio stays comparable, with warnings.
    EXPECT_EQ(up.comparability(), ComparisonComparability::comparableWithWarnings);
    EXPECT_EQ(warningTexts(up), QList<QString>{"unequal_periods"});

    const FinancialComparisonResult flip = compare(ratio, ratioValue(-5), ratioValue(10)).value();
    EXPECT_EQ(flip.changeState(), ComparisonChangeState::signTransition);
    EXPECT_FALSE(flip.percentagePointChange().has_value());

    EXPECT_EQ(comparisonRequestFor({.metricId = "average_stay_length",
                                    .normalization = ComparisonNormalizationKind::perDay})
                  .error(),
              ComparisonFailure(ComparisonFailureCode::unsupportedNormalization,
                                "financial_comparison_request_create", {"average_stay_length"}));
}

TEST(FinancialComparisonEngineTest, RawTotalsOfUnequalPeriodsNeedNormalising) {
    // March (31 days) against February (29 days).
    const ComparisonRecipe raw{.periodB = monthPeriod(2)};
    const FinancialComparisonResult rawResult =
        compare(raw, moneyValue(3100), moneyValue(2900)).value();
    EXPECT_EQ(rawResult.comparability(), ComparisonComparability::nonComparable);
    EXPECT_EQ(warningTexts(rawResult),
              (QList<QString>{"noncomparable_raw_totals", "unequal_periods"}));
    EXPECT_FALSE(rawResult.percentageChange().has_value());
    EXPECT_EQ(rawResult.direction(), ComparisonDirection::increased);

    ComparisonRecipe perDay = raw;
    perDay.normalization = ComparisonNormalizationKind::perDay;
    const FinancialComparisonResult normalized =
        compare(perDay, moneyValue(3100), moneyValue(2900)).value();
    EXPECT_EQ(normalized.comparability(), ComparisonComparability::normalizedComparable);
    EXPECT_EQ(normalized.normalizedPeriodAValue()->exactValue(), fraction(100));
    EXPECT_EQ(normalized.normalizedPeriodBValue()->exactValue(), fraction(100));
    EXPECT_EQ(normalized.normalizedPeriodBValue()->normalization(),
              ComparisonNormalizationKind::perDay);
    EXPECT_EQ(normalized.direction(), ComparisonDirection::noChange);
    EXPECT_EQ(normalized.percentageChange(), fraction(0));
    EXPECT_EQ(warningTexts(normalized), QList<QString>{"unequal_periods"});
    const base::JsonObject json = normalized.toJson();
    const base::JsonObject counts = *json.find(QStringLiteral("period_counts"))->toObject();
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(counts)),
              R"({"period_a_inclusive_dates":31,"period_b_inclusive_dates":29,"equal":false})");
}

TEST(FinancialComparisonEngineTest, MissingValuesAndWarningOrder) {
    const FinancialComparisonResult missing = compare({}, std::nullopt, moneyValue(10)).value();
    EXPECT_EQ(missing.direction(), ComparisonDirection::unavailable);
    EXPECT_EQ(missing.changeState(), ComparisonChangeState::unavailable);
    EXPECT_EQ(missing.comparability(), ComparisonComparability::unavailable);
    EXPECT_EQ(missing.quality(), ComparisonQuality::unavailable);
    EXPECT_EQ(warningTexts(missing),
              (QList<QString>{"input_quality_warning", "input_unavailable"}));
    EXPECT_FALSE(missing.absoluteChangeAMinusB().has_value());

    // A partial value is still compared, and flagged.
    const ComparisonRecipe recipe{};
    const FinancialComparisonResult partial =
        FinancialComparisonEngine::calculate(comparisonRequestFor(recipe).value(),
                                             sideResult(recipe, true, moneyValue(5), "partial"),
                                             sideResult(recipe, false, moneyValue(4)))
            .value();
    EXPECT_EQ(warningTexts(partial), QList<QString>{"input_quality_warning"});
    EXPECT_EQ(partial.comparability(), ComparisonComparability::comparable);

    const ResolvedFinancialScope nonAdditive =
        scopeOf(FinancialScopeKind::selectedGroups, {"g1", "g2"}, {"p1", "p2"}, {"g1", "g2"}, true);
    const FinancialComparisonResult ordered =
        compare({.periodA = monthPeriod(3, 2024, PeriodCompleteness::partial),
                 .periodB = monthPeriod(2),
                 .scope = nonAdditive},
                moneyValue(10), moneyValue(10))
            .value();
    EXPECT_EQ(warningTexts(ordered),
              (QList<QString>{"nonadditive_scope", "noncomparable_raw_totals", "partial_period",
                              "unequal_periods"}));
}

TEST(FinancialComparisonEngineTest, ChangeMustFitSixtyFourBits) {
    const ComparisonRecipe recipe{};
    EXPECT_EQ(
        compare(recipe, moneyValue(LLONG_MAX), moneyValue(0))->absoluteChangeAMinusB()->exactValue(),
        fraction(LLONG_MAX));
    EXPECT_EQ(compare(recipe, moneyValue(LLONG_MAX), moneyValue(-1)).error(),
              ComparisonFailure(ComparisonFailureCode::overflow, "financial_comparison_calculate",
                                {"gross_revenue"}));
    EXPECT_EQ(compare(recipe, moneyValue(1, "EUR"), moneyValue(1)).error(),
              ComparisonFailure(ComparisonFailureCode::currencyMismatch,
                                "financial_comparison_calculate", {"gross_revenue"}));
}

TEST(FinancialComparisonEngineTest, RefusesResultsThatAnswerAnotherQuestion) {
    const ComparisonRecipe recipe{};
    const FinancialComparisonRequest request = comparisonRequestFor(recipe).value();
    const FinancialMetricResult goodA = sideResult(recipe, true, moneyValue(1));
    const FinancialMetricResult goodB = sideResult(recipe, false, moneyValue(1));
    const auto expectCode = [&](const FinancialMetricResult& a, const FinancialMetricResult& b,
                                ComparisonFailureCode code) {
        EXPECT_EQ(
            FinancialComparisonEngine::calculate(request, a, b).error(),
            ComparisonFailure(code, "financial_comparison_validate_inputs", {"gross_revenue"}));
    };
    expectCode(
        metricResult(
            {.metricId = "accommodation_revenue", .period = recipe.periodA, .value = moneyValue(1)}),
        goodB, ComparisonFailureCode::metricMismatch);
    expectCode(goodA,
               metricResult({.scope = scopeOf(FinancialScopeKind::property, {"p1"}, {"p1"}),
                             .value = moneyValue(1)}),
               ComparisonFailureCode::scopeMismatch);
    expectCode(goodA, metricResult({.period = monthPeriod(2), .value = moneyValue(1)}),
               ComparisonFailureCode::periodMismatch);

    // A baseline scope applies to period B only.
    const ComparisonRecipe baseline{.baselineScope =
                                      scopeOf(FinancialScopeKind::property, {"p1"}, {"p1"})};
    EXPECT_TRUE(FinancialComparisonEngine::calculate(comparisonRequestFor(baseline).value(),
                                                     sideResult(baseline, true, moneyValue(1)),
                                                     sideResult(baseline, false, moneyValue(1)))
                    .has_value());
    EXPECT_EQ(comparisonRequestFor(baseline)->toJson().value(QStringLiteral("schema_version")),
              base::JsonValue("financial-comparison-request-v2"));
    EXPECT_EQ(request.toJson().value(QStringLiteral("schema_version")),
              base::JsonValue("financial-comparison-request-v1"));
}

TEST(FinancialComparisonEngineTest, RequestAndValueRefusals) {
    const char* op = "financial_comparison_request_create";
    EXPECT_EQ(comparisonRequestFor(
                  {.baselineScope = scopeOf(FinancialScopeKind::portfolio, {}, {"p1"}, {}, false,
                                            {}, ArchiveRule::excludeArchived, "portfolio-2")})
                  .error(),
              ComparisonFailure(ComparisonFailureCode::scopeMismatch, op));
    EXPECT_EQ(comparisonRequestFor({.metricId = "gross revenue"}).error(),
              ComparisonFailure(ComparisonFailureCode::malformedStableId, op));
    EXPECT_EQ(comparisonRequestFor({.basis = FinancialBasis::recordedCost}).error(),
              ComparisonFailure(ComparisonFailureCode::invalidRequest, op, {"gross_revenue"}));
    EXPECT_EQ(comparisonRequestFor({.metricId = "no_such_metric"}).error().code(),
              ComparisonFailureCode::invalidRequest);
    EXPECT_EQ(ComparisonNormalization::create(ComparisonNormalizationKind::perNight).error(),
              ComparisonFailure(ComparisonFailureCode::invalidRequest,
                                "comparison_normalization_create"));
    EXPECT_TRUE(
        normalizationAllowedForUnit(ComparisonNormalizationKind::perStay, MetricUnit::count));
    EXPECT_FALSE(normalizationAllowedForUnit(ComparisonNormalizationKind::perDay,
                                             MetricUnit::moneyPerNight));

    const ExactComparisonValue dollars =
        ExactComparisonValues::fromFinancialValue(moneyValue(10)).value();
    const ExactComparisonValue perNight =
        ExactComparisonValues::fromFinancialValue(perNightValue(1000, 3)).value();
    EXPECT_EQ(perNight.exactValue(), fraction(1000, 3));
    EXPECT_EQ(perNight.unit(), MetricUnit::moneyPerNight);
    EXPECT_EQ(ExactComparisonValues::subtract(dollars, perNight).error(),
              ComparisonFailure(ComparisonFailureCode::unitMismatch, "comparison_value_subtract"));
    EXPECT_EQ(
        ExactComparisonValues::normalize(dollars, 0, ComparisonNormalizationKind::perDay).error(),
        ComparisonFailure(ComparisonFailureCode::invalidRequest, "comparison_value_normalize"));
    EXPECT_EQ(ExactComparisonValues::normalize(dollars, 4, ComparisonNormalizationKind::none)
                  .error()
                  .code(),
              ComparisonFailureCode::invalidRequest);
}

TEST(FinancialComparisonEngineTest, FingerprintFollowsTheContent) {
    const ComparisonRecipe recipe{};
    const FinancialComparisonResult first = compare(recipe, moneyValue(150), moneyValue(100)).value();
    const FinancialComparisonResult again = compare(recipe, moneyValue(150), moneyValue(100)).value();
    EXPECT_EQ(base::writeCompactJson(base::JsonValue(first.toJson())),
              base::writeCompactJson(base::JsonValue(again.toJson())));
    EXPECT_EQ(first.resultFingerprint().size(), 64);
    EXPECT_NE(compare(recipe, moneyValue(151), moneyValue(100))->resultFingerprint(),
              first.resultFingerprint());
    EXPECT_NE(
        compare({.periodB = monthPeriod(2)}, moneyValue(150), moneyValue(100))->resultFingerprint(),
        first.resultFingerprint());

    // The fingerprint is the digest of the documented map.
    const auto optionalJson = [](const auto& value) {
        return value ? base::JsonValue(value->toJson()) : base::JsonValue();
    };
    base::JsonArray warnings;
    for (ComparisonWarningCode warning : first.warnings()) {
        warnings.append(base::enumText(warning));
    }
    const base::JsonObject documented{
        {"request", first.request().toJson()},
        {"period_a_result", first.periodAResult().toJson()},
        {"period_b_result", first.periodBResult().toJson()},
        {"period_a_value", optionalJson(first.periodAValue())},
        {"period_b_value", optionalJson(first.periodBValue())},
        {"absolute_change", optionalJson(first.absoluteChangeAMinusB())},
        {"normalized_a", optionalJson(first.normalizedPeriodAValue())},
        {"normalized_b", optionalJson(first.normalizedPeriodBValue())},
        {"normalized_change", optionalJson(first.normalizedAbsoluteChangeAMinusB())},
        {"direction", base::enumText(first.direction())},
        {"change_state", base::enumText(first.changeState())},
        {"percentage_change", optionalJson(first.percentageChange())},
        {"percentage_point_change", optionalJson(first.percentagePointChange())},
        {"comparability", base::enumText(first.comparability())},
        {"quality", base::enumText(first.quality())},
        {"warnings", warnings},
    };
    EXPECT_EQ(first.resultFingerprint(), compactJsonDigest(base::JsonValue(documented)));
}
