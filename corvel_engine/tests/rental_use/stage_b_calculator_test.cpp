#include "corvel_engine/rental_use/stage_b_calculator.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

using CalcMethod = StageBMethod;
using CalcReview = StageBReviewCode;

std::optional<std::int64_t> minorUnits(const std::optional<Money>& amount) {
    return amount ? std::optional(amount->minorUnits()) : std::nullopt;
}

}  // namespace

TEST(StageBCalculatorTest, RoundsTheShareHalfAwayFromZero) {
    const ServicePeriod january = rentalPeriod("2024-01-01", "2024-01-31");
    struct Case {
        const char* name;
        CalcMethod method;
        std::int64_t source;
        StageBInputs inputs;
        std::int64_t rental;
        std::int64_t rest;
        const char* quality;
    };
    const QList<Case> cases{
        {"ten nights of thirty-one",
         CalcMethod::rentedNightRatio,
         10000,
         {.servicePeriod = january, .derivation = derivedNights(january, 10)},
         3226,
         6774,
         "complete"},
        {"no reduction", CalcMethod::noReduction100Percent, 12345, {}, 12345, 0, "complete"},
        {"a half of one",
         CalcMethod::customPercentage,
         1,
         {.percentage = percentageOf("50")},
         1,
         0,
         "complete"},
        {"a half of minus one",
         CalcMethod::customPercentage,
         -1,
         {.percentage = percentageOf("50")},
         -1,
         0,
         "complete"},
        {"a half of -10.01",
         CalcMethod::customPercentage,
         -1001,
         {.percentage = percentageOf("50")},
         -501,
         -500,
         "complete"},
        {"no rented night",
         CalcMethod::rentedNightRatio,
         10000,
         {.servicePeriod = january, .derivation = derivedNights(january, 0)},
         0,
         10000,
         "true_zero"},
        {"a zero source", CalcMethod::noReduction100Percent, 0, {}, 0, 0, "true_zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StageBRentalUseResult r = calculatedShare(c.method, directSource(c.source), c.inputs);
        EXPECT_EQ(r.state(), StageBCalculationState::complete);
        EXPECT_TRUE(r.reviewCodes().isEmpty());
        EXPECT_EQ(minorUnits(r.rentalUseAmount()), c.rental);
        EXPECT_EQ(minorUnits(r.nonRentalRemainder()), c.rest);
        EXPECT_EQ(r.qualityCode(), QString::fromLatin1(c.quality));
        const base::JsonValue reconciliation = r.toJson().value("reconciliation");
        EXPECT_EQ(reconciliation.toObject()->value("rental_use_minor_units"),
                  base::JsonValue(QString::number(c.rental)));
    }
    const StageBRentalUseResult tenNights =
        calculatedShare(CalcMethod::rentedNightRatio, directSource(10000),
                        {.servicePeriod = january, .derivation = derivedNights(january, 10)});
    EXPECT_EQ(tenNights.exactFactor(), ExactRatio::create(10, 31).value());
    EXPECT_EQ(tenNights.nightFactor(), tenNights.exactFactor());
    EXPECT_FALSE(tenNights.areaFactor().has_value());
    EXPECT_EQ(tenNights.stayIds(), QList<QString>{"stay-1"});
}

TEST(StageBCalculatorTest, MissingInputsLeaveTheResultIncompleteWithoutAmounts) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const StageBRentalUseResult partial = calculatedShare(
        CalcMethod::rentedNightRatio, directSource(10000),
        {.servicePeriod = march,
         .derivation = derivedNights(march, 5, StayCoverageCompleteness::incomplete)});
    EXPECT_EQ(partial.reviewCodes(), QList<CalcReview>{CalcReview::insufficientNightData});
    EXPECT_EQ(partial.state(), StageBCalculationState::incomplete);
    EXPECT_EQ(partial.qualityCode(), QStringLiteral("incomplete_rental_use"));
    EXPECT_FALSE(partial.rentalUseAmount().has_value());
    EXPECT_TRUE(partial.warningMessageKeys().contains(
        QStringLiteral("rental_use.nights.warning.insufficient_coverage")));
    const base::JsonObject json = partial.toJson();
    for (const char* key : {"exact_factor", "exact_quotient_and_rounding", "rental_use_amount",
                            "non_rental_remainder", "rounding_version"}) {
        EXPECT_EQ(json.value(QString::fromLatin1(key)), base::JsonValue()) << key;
    }
    EXPECT_EQ(json.value("calculation_performed"), base::JsonValue(false));

    // No period: one review code however many steps need it.
    const StageBRentalUseResult noPeriod =
        calculatedShare(CalcMethod::areaTimesNight, directSource(10000));
    EXPECT_EQ(noPeriod.reviewCodes(), QList<CalcReview>{CalcReview::missingServicePeriod});
    EXPECT_EQ(noPeriod.toJson().value("requested_period"),
              base::JsonValue("not_required_or_missing_for_selected_method"));

    EXPECT_EQ(
        calculatedShare(CalcMethod::areaTimesNight, directSource(10000), {.servicePeriod = march})
            .reviewCodes(),
        (QList<CalcReview>{CalcReview::missingPropertyProfile, CalcReview::missingNightInput}));
    const StageBRentalUseResult noPercentage =
        calculatedShare(CalcMethod::professionalPercentage, directSource(10000));
    EXPECT_EQ(noPercentage.reviewCodes(),
              QList<CalcReview>{CalcReview::missingConfirmedPercentage});
    EXPECT_EQ(noPercentage.warningMessageKeys(),
              (QList<QString>{"rental_use.stage_b.review.missing_confirmed_percentage",
                              "rental_use.stage_b.warning.user_recorded_professional_percentage"}));
}

TEST(StageBCalculatorTest, AProfileThatNeedsReviewStopsTheAreaMethods) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const PropertyUseResolution gap = useResolution(
        march, {useProfile({.id = "late", .start = "2024-03-02", .end = "2024-12-31"})});
    const StageBRentalUseResult r = calculatedShare(CalcMethod::areaRatio, directSource(10000),
                                                    {.servicePeriod = march, .resolution = gap});
    EXPECT_EQ(r.reviewCodes(), QList<CalcReview>{CalcReview::propertyProfileReview});
    EXPECT_EQ(r.state(), StageBCalculationState::reviewRequired);
    EXPECT_EQ(r.qualityCode(), QStringLiteral("profile_gap_or_boundary"));
    EXPECT_EQ(r.profileIds(), QList<QString>{"late"});
    EXPECT_EQ(r.warningMessageKeys(),
              (QList<QString>{"rental_use.profile_review.gap",
                              "rental_use.stage_b.review.property_profile"}));
}

TEST(StageBCalculatorTest, AreaTimesOverriddenNightsMultipliesBothFactors) {
    const ServicePeriod april = rentalPeriod("2024-04-01", "2024-04-30");
    const PropertyUseResolution dedicated = useResolution(april, {useProfile({.id = "prof",
                                                                              .start = "2024-01-01",
                                                                              .end = "2024-12-31",
                                                                              .rental = 60,
                                                                              .total = 80,
                                                                              .dedicated = true})});
    const RentedNightOverride twelve =
        RentedNightOverride::create({.authorTimestamp = confirmedAt(),
                                     .derivation = derivedNights(april, 9),
                                     .overrideId = QStringLiteral("ovr-1"),
                                     .overrideNightCount = 12,
                                     .reason = QStringLiteral("Calendar")})
            .value();
    const StageBRentalUseResult r =
        calculatedShare(CalcMethod::areaTimesNight, directSource(-20000),
                        {.servicePeriod = april, .resolution = dedicated, .nightOverride = twelve});
    EXPECT_EQ(r.areaFactor(), ExactRatio::create(3, 4).value());
    EXPECT_EQ(r.nightFactor(), ExactRatio::create(2, 5).value());
    EXPECT_EQ(r.exactFactor(), ExactRatio::create(3, 10).value());
    EXPECT_EQ(minorUnits(r.rentalUseAmount()), -6000);
    EXPECT_EQ(minorUnits(r.nonRentalRemainder()), -14000);
    EXPECT_EQ(r.overrideIds(), QList<QString>{"ovr-1"});
    EXPECT_EQ(r.stayIds(), QList<QString>{"stay-1"});
    EXPECT_EQ(r.warningMessageKeys(),
              (QList<QString>{"rental_use.nights.warning.override_applied",
                              "rental_use.stage_b.warning.signed_credit_or_refund",
                              "rental_use.warning.dedicated_no_automatic_vacancy_reduction"}));
}

TEST(StageBCalculatorTest, ResultIdAndFingerprintFollowTheRequestAndTheDocument) {
    const StageBCalculationRequest request =
        tryStageB(CalcMethod::customPercentage, directSource(10000),
                  {.percentage = percentageOf("40")})
            .value();
    const StageBRentalUseResult first = StageBCalculator::calculate(request).value();
    const StageBRentalUseResult again = StageBCalculator::calculate(request).value();
    EXPECT_EQ(first.resultId(),
              QStringLiteral("stage-b-result:") +
                  fingerprintDigest(QString::fromUtf8(request.toCanonicalJson())).left(32));
    EXPECT_EQ(first.resultFingerprint(), compactJsonDigest(base::JsonValue(first.toJson(false))));
    EXPECT_EQ(compact(first.toJson()), compact(again.toJson()));
    EXPECT_FALSE(first.toJson(false).contains("result_fingerprint"));
    const StageBRentalUseResult other = calculatedShare(
        CalcMethod::customPercentage, directSource(10001), {.percentage = percentageOf("40")});
    EXPECT_NE(other.resultId(), first.resultId());

    const base::JsonObject json = first.toJson();
    EXPECT_EQ(json.keys(), (QList<QString>{"schema_version",
                                           "result_id",
                                           "result_fingerprint",
                                           "request_id",
                                           "source",
                                           "method",
                                           "method_confirmation",
                                           "requested_period",
                                           "resolved_period",
                                           "requested_scope",
                                           "resolved_scope",
                                           "source_basis",
                                           "applicable_basis",
                                           "state",
                                           "quality_code",
                                           "review_codes",
                                           "calculation_performed",
                                           "area_factor",
                                           "night_factor",
                                           "exact_factor",
                                           "exact_factor_numerator",
                                           "exact_factor_denominator",
                                           "exact_quotient_and_rounding",
                                           "rental_use_amount",
                                           "non_rental_remainder",
                                           "reconciliation",
                                           "profile_ids",
                                           "stay_ids",
                                           "override_ids",
                                           "percentage_input",
                                           "warning_message_keys",
                                           "label_key",
                                           "definition_key",
                                           "disclaimer_key",
                                           "trace",
                                           "calculation_version",
                                           "rounding_version"}));
    const base::JsonValue rounding = json.value("exact_quotient_and_rounding");
    EXPECT_EQ(
        compact(*rounding.toObject()),
        R"({"exact_product_numerator":"20000","denominator":"5","truncated_quotient":"4000","signed_remainder":"0","rounding_increment":"0","rounding_direction":"exact"})");
    const base::JsonValue trace = json.value("trace");
    EXPECT_EQ(
        compact(*trace.toObject()),
        R"({"original_expense_id":"exp-1","source_amount_id":"exp-1","allocation_line_id":null,"property_id":"p1","method_confirmation_id":"confirm-1","profile_ids":[],"stay_ids":[],"override_ids":[],"percentage_id":"pct-1"})");
    EXPECT_EQ(json.value("exact_factor_numerator"), base::JsonValue("2"));
    EXPECT_EQ(json.value("exact_factor_denominator"), base::JsonValue("5"));
}
