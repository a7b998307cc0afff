#include "corvel_engine/rental_use/stage_b_calculation_request.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

using ReqMethod = StageBMethod;
using ReqCode = StageBFailureCode;

StageBResult<StageBSourceAmount> sourceOf(StageBSourceLayer layer, std::optional<QString> line,
                                          const char* sourceId) {
    return StageBSourceAmount::create({.allocationLineId = std::move(line),
                                       .amount = stageBUsd(-2500),
                                       .layer = layer,
                                       .originalExpenseId = QStringLiteral("exp-1"),
                                       .propertyId = QStringLiteral("p1"),
                                       .sourceAmountId = QString::fromLatin1(sourceId)});
}

std::optional<ReqCode> refusal(ReqMethod method, const StageBInputs& in,
                               const StageBSourceAmount& source = directSource(10000)) {
    const StageBResult<StageBCalculationRequest> request = tryStageB(method, source, in);
    if (request) {
        return std::nullopt;
    }
    return request.error().code();
}

}  // namespace

TEST(StageBSourceAmountTest, IdsMustFitTheLayer) {
    using Layer = StageBSourceLayer;
    EXPECT_TRUE(sourceOf(Layer::directPropertyOriginal, std::nullopt, "exp-1").has_value());
    EXPECT_TRUE(sourceOf(Layer::stageAAllocationShare, QStringLiteral("line-1"), "line-1"));
    for (const auto& refused :
         {sourceOf(Layer::directPropertyOriginal, std::nullopt, "exp-2"),
          sourceOf(Layer::directPropertyOriginal, QStringLiteral("exp-1"), "exp-1"),
          sourceOf(Layer::stageAAllocationShare, QStringLiteral("line-1"), "exp-1"),
          sourceOf(Layer::stageAAllocationShare, std::nullopt, "exp-1"),
          sourceOf(Layer::stageAAllocationShare, QStringLiteral("line 1"), "line 1")}) {
        EXPECT_FALSE(refused.has_value());
    }
    EXPECT_EQ(
        compact(
            sourceOf(Layer::stageAAllocationShare, QStringLiteral("line-1"), "line-1")->toJson()),
        R"({"source_amount_id":"line-1","original_expense_id":"exp-1","property_id":"p1","source_layer":"stage_a_allocation_share","allocation_line_id":"line-1","property_assigned_amount":{"minor_units":"-2500","currency_code":"USD"},"recorded_cost_source_unchanged":true})");
    EXPECT_EQ(compact(directSource(1).toJson()).count("\"allocation_line_id\":null"), 1);
}

TEST(ConfirmedStageBPercentageTest, TheSourceIdFollowsTheKindAndTheRatioStaysInOneWhole) {
    const auto create = [](StageBPercentageKind kind, std::optional<QString> source,
                           const char* text) {
        return ConfirmedStageBPercentage::create(
            {.authorId = QStringLiteral("local-user"),
             .confirmationId = QStringLiteral("c1"),
             .confirmedAt = confirmedAt(),
             .kind = kind,
             .percentage = ParsedPercentage::parse(QString::fromLatin1(text)).value(),
             .percentageId = QStringLiteral("pct-1"),
             .professionalSourceId = std::move(source)});
    };
    const QString letter = QStringLiteral("adviser-letter");
    EXPECT_TRUE(create(StageBPercentageKind::custom, std::nullopt, "0%").has_value());
    EXPECT_TRUE(create(StageBPercentageKind::professional, letter, "100").has_value());
    EXPECT_FALSE(create(StageBPercentageKind::professional, std::nullopt, "40").has_value());
    EXPECT_FALSE(create(StageBPercentageKind::custom, letter, "40").has_value());
    EXPECT_FALSE(create(StageBPercentageKind::professional, QStringLiteral("bad id"), "40"));
    // Above 100 % never becomes a percentage at all.
    EXPECT_FALSE(ParsedPercentage::parse(QStringLiteral("100.5%")).has_value());
    EXPECT_EQ(
        compact(create(StageBPercentageKind::professional, letter, "12.5%")->toJson()),
        R"({"percentage_id":"pct-1","kind":"professional","percentage":{"ratio":{"numerator":"1","denominator":"8"},"original_text":"12.5%","percentage_decimal_places":1},"confirmation_id":"c1","author_id":"local-user","confirmed_at":"2024-05-02T08:00:00Z","professional_source_id":"adviser-letter","confirmed":true})");
}

TEST(StageBCalculationRequestTest, ChecksInOrderAndTheFirstFailureWins) {
    const ServicePeriod april = rentalPeriod("2024-04-01", "2024-04-30");
    const ServicePeriod may = rentalPeriod("2024-05-01", "2024-05-31");
    const UniqueRentedNightDerivation nights = derivedNights(april, 10);
    const RentedNightOverride twelve =
        RentedNightOverride::create({.authorTimestamp = confirmedAt(),
                                     .derivation = nights,
                                     .overrideId = QStringLiteral("ovr-1"),
                                     .overrideNightCount = 12,
                                     .reason = QStringLiteral("Calendar")})
            .value();
    const PropertyUseResolution aprilUse = useResolution(
        april, {useProfile({.id = "prof", .start = "2024-01-01", .end = "2024-12-31"})});

    EXPECT_EQ(tryStageB(ReqMethod::rentedNightRatio, directSource(1), {}).has_value(), true);
    // Method and confirmation disagree.
    EXPECT_EQ(StageBCalculationRequest::create(
                  {.calculationVersion = stageBRentalUseVersion(),
                   .method = ReqMethod::areaRatio,
                   .methodConfirmation = confirmationOf(ReqMethod::rentedNightRatio),
                   .requestId = QStringLiteral("r1"),
                   .source = directSource(1)})
                  .error()
                  .code(),
              ReqCode::methodNotConfirmed);
    EXPECT_EQ(StageBCalculationRequest::create(
                  {.calculationVersion = uniqueRentedNightsVersion(),
                   .method = ReqMethod::areaRatio,
                   .methodConfirmation = confirmationOf(ReqMethod::areaRatio),
                   .requestId = QStringLiteral("r1"),
                   .source = directSource(1)})
                  .error()
                  .code(),
              ReqCode::calculationVersionMismatch);
    EXPECT_EQ(StageBCalculationRequest::create(
                  {.calculationVersion = uniqueRentedNightsVersion(),
                   .method = ReqMethod::areaRatio,
                   .methodConfirmation = confirmationOf(ReqMethod::areaRatio),
                   .requestId = QStringLiteral("-r1"),
                   .source = directSource(1)})
                  .error()
                  .code(),
              ReqCode::malformedStableId);

    struct Case {
        const char* name;
        ReqMethod method;
        StageBInputs inputs;
        std::optional<ReqCode> expected;
        StageBSourceAmount source = directSource(10000);
    };
    const QList<Case> cases{
        {"derivation and override, even for a night method",
         ReqMethod::rentedNightRatio,
         {.servicePeriod = april, .derivation = nights, .nightOverride = twelve},
         ReqCode::conflictingNightInputs},
        {"nights of another listing",
         ReqMethod::rentedNightRatio,
         {.servicePeriod = april, .derivation = nights},
         ReqCode::propertyMismatch,
         directSource(10000, "p2")},
        {"resolution checked before nights",
         ReqMethod::areaTimesNight,
         {.servicePeriod = may, .resolution = aprilUse, .derivation = nights},
         ReqCode::periodMismatch},
        {"nights of another period",
         ReqMethod::rentedNightRatio,
         {.servicePeriod = may, .derivation = nights},
         ReqCode::periodMismatch},
        {"nights with no period",
         ReqMethod::rentedNightRatio,
         {.derivation = nights},
         ReqCode::periodMismatch},
        {"override of another period",
         ReqMethod::rentedNightRatio,
         {.servicePeriod = may, .nightOverride = twelve},
         ReqCode::periodMismatch},
        {"resolution on a night method",
         ReqMethod::rentedNightRatio,
         {.servicePeriod = april, .resolution = aprilUse, .derivation = nights},
         ReqCode::unexpectedMethodInput},
        {"nights on an area method",
         ReqMethod::areaRatio,
         {.servicePeriod = april, .resolution = aprilUse, .derivation = nights},
         ReqCode::unexpectedMethodInput},
        {"percentage with no reduction",
         ReqMethod::noReduction100Percent,
         {.percentage = percentageOf("50")},
         ReqCode::unexpectedMethodInput},
        {"professional percentage on a custom method",
         ReqMethod::customPercentage,
         {.percentage = percentageOf("50", StageBPercentageKind::professional)},
         ReqCode::unexpectedMethodInput},
        {"custom percentage on a professional method",
         ReqMethod::professionalPercentage,
         {.percentage = percentageOf("50")},
         ReqCode::unexpectedMethodInput},
        {"area times night with both",
         ReqMethod::areaTimesNight,
         {.servicePeriod = april, .resolution = aprilUse, .nightOverride = twelve},
         std::nullopt},
        {"a percentage method missing its percentage",
         ReqMethod::customPercentage,
         {},
         std::nullopt},
        {"a period alone", ReqMethod::noReduction100Percent, {.servicePeriod = may}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.method, c.inputs, c.source), c.expected) << c.name;
    }
}

TEST(StageBCalculationRequestTest, WritesEveryInputInOrderWithNullsForAbsentOnes) {
    const StageBCalculationRequest request =
        tryStageB(ReqMethod::customPercentage, directSource(10000),
                  {.percentage = percentageOf("40")})
            .value();
    const base::JsonObject json = request.toJson();
    EXPECT_EQ(json.keys(),
              (QList<QString>{"request_id", "source", "method", "method_confirmation",
                              "service_period", "property_use_resolution", "night_derivation",
                              "night_override", "percentage", "calculation_version"}));
    EXPECT_EQ(json.value("service_period"), base::JsonValue());
    EXPECT_EQ(json.value("night_override"), base::JsonValue());
    EXPECT_EQ(json.value("method"), base::JsonValue("custom_percentage"));
    const base::JsonValue confirmationJson = json.value("method_confirmation");
    EXPECT_EQ(
        compact(*confirmationJson.toObject()),
        R"({"confirmation_id":"confirm-1","method":"custom_percentage","author_id":"local-user","confirmed_at":"2024-05-02T08:00:00Z","confirmed":true})");
    EXPECT_EQ(request.toCanonicalJson(), compact(json));
}
