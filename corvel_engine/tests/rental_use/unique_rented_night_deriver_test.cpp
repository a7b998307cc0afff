#include "corvel_engine/rental_use/unique_rented_night_deriver.h"
#include "corvel_engine/version/fingerprint_digest.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

using Eligibility = NormalizedNightEligibility;

RentalUseFailure nightFailure(RentalUseFailureCode code, const char* stayId) {
    return RentalUseFailure(code, QStringLiteral("unique_rented_night_derive"),
                            {QString::fromLatin1(stayId)});
}

}  // namespace

TEST(UniqueRentedNightRequestTest, ChecksIdsThenVersion) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const QString operation = QStringLiteral("unique_rented_night_request_create");
    const auto failure = [&](const char* property, const char* request,
                             const CalculationVersion& version) {
        return tryNightRequest(march, StayCoverageCompleteness::complete, property, request,
                               version)
            .error();
    };
    const CalculationVersion stageB = stageBRentalUseVersion();
    EXPECT_EQ(failure("p1", "-r", stageB),
              RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    EXPECT_EQ(failure("p 1", "r1", uniqueRentedNightsVersion()),
              RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    EXPECT_EQ(failure("p1", "r1", stageB),
              RentalUseFailure(RentalUseFailureCode::calculationVersionMismatch, operation));
    EXPECT_EQ(
        compact(nightRequest(march).toJson()),
        R"({"request_id":"nights-1","property_id":"p1","service_period":{"kind":"explicit_inclusive_service_period","range":{"start":"2024-03-01","end":"2024-03-31","inclusive_date_count":31}},"property_time_zone":"Europe/Berlin","coverage_completeness":"complete","calculation_version":{"calculation_id":"unique-rented-nights","version":"1.0.0","result_tag":"rented-nights-v1"}})");
}

TEST(UniqueRentedNightDeriverTest, CountsASharedNightOnceAndTracesEveryStay) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-10");
    const QList<NormalizedStayNightInput> stays{
        // Leaves on the first day: no night inside.
        rentalStay({.id = "s-before", .checkIn = "2024-02-25", .checkOut = "2024-03-01"}),
        // Two nights before the period, two inside.
        rentalStay({.id = "s-clip", .checkIn = "2024-02-28", .checkOut = "2024-03-03"}),
        // Shares the night of 2 March with s-clip.
        rentalStay({.id = "s-mid", .checkIn = "2024-03-02", .checkOut = "2024-03-04"}),
        // Arrives on the last day.
        rentalStay({.id = "s-last", .checkIn = "2024-03-10", .checkOut = "2024-03-12"}),
        // Cancelled, and counted in another zone: excluded, not refused.
        rentalStay({.id = "s-cancel",
                    .checkIn = "2024-03-05",
                    .checkOut = "2024-03-06",
                    .eligibility = Eligibility::excludedCancelled,
                    .zone = "UTC"}),
        rentalStay({.id = "s-mid", .checkIn = "2024-03-02", .checkOut = "2024-03-04"}),
    };
    const UniqueRentedNightDerivation d =
        UniqueRentedNightDeriver::derive(nightRequest(march), stays).value();
    EXPECT_EQ(isoDates(d.uniqueRentedDates()),
              (QList<QString>{"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-10"}));
    EXPECT_EQ(d.observedUniqueNightCount(), 4);
    EXPECT_EQ(d.derivedUniqueNightCount(), 4);
    EXPECT_EQ(d.exactRatio(), ExactRatio::create(2, 5).value());
    EXPECT_EQ(d.quality(), UniqueRentedNightQuality::complete);
    EXPECT_EQ(isoDates(d.overlappingDates()), QList<QString>{"2024-03-02"});
    EXPECT_EQ(d.dateTraces()[1].contributingStayIds, (QList<QString>{"s-clip", "s-mid"}));
    EXPECT_EQ(d.sourceStayIds(),
              (QList<QString>{"s-before", "s-cancel", "s-clip", "s-last", "s-mid"}));
    EXPECT_EQ(d.contributingStayIds(), (QList<QString>{"s-clip", "s-last", "s-mid"}));
    EXPECT_EQ(d.duplicateStayIds(), QList<QString>{"s-mid"});
    EXPECT_EQ(d.outsideServicePeriodStayIds(), QList<QString>{"s-before"});
    EXPECT_EQ(d.clippedStayIds(), (QList<QString>{"s-clip", "s-last"}));
    const QList<ExcludedStayTrace> excluded{{"s-cancel", Eligibility::excludedCancelled}};
    EXPECT_EQ(d.excludedStays(), excluded);
    EXPECT_EQ(d.warnings(),
              (QList<UniqueRentedNightWarning>{UniqueRentedNightWarning::duplicateStay,
                                               UniqueRentedNightWarning::overlappingStayDates,
                                               UniqueRentedNightWarning::stayClippedToServicePeriod,
                                               UniqueRentedNightWarning::normalizedStayExcluded}));
    EXPECT_EQ(d.sourceDateSetHash(),
              fingerprintDigest(u"[\"2024-03-01\",\"2024-03-02\",\"2024-03-03\",\"2024-03-10\"]"));

    // The order the stays come in changes nothing.
    QList<NormalizedStayNightInput> reversed = stays;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(compact(UniqueRentedNightDeriver::derive(nightRequest(march), reversed)->toJson()),
              compact(d.toJson()));
}

TEST(UniqueRentedNightDeriverTest, WritesTheReducedNumeratorBesideTheDayCount) {
    const UniqueRentedNightDerivation half =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 15);
    EXPECT_EQ(half.exactRatio(), ExactRatio::create(1, 2).value());
    const base::JsonObject json = half.toJson();
    EXPECT_EQ(json.value("exact_numerator"), base::JsonValue("1"));
    EXPECT_EQ(json.value("exact_denominator"), base::JsonValue("30"));
    EXPECT_EQ(json.keys(), (QList<QString>{"schema_version",
                                           "request",
                                           "requested_period",
                                           "resolved_period",
                                           "requested_scope",
                                           "resolved_scope",
                                           "applicable_basis",
                                           "quality_code",
                                           "coverage_is_authoritative",
                                           "coverage_completeness",
                                           "observed_unique_night_count",
                                           "derived_unique_night_count",
                                           "exact_numerator",
                                           "exact_denominator",
                                           "exact_ratio",
                                           "unique_rented_dates",
                                           "source_date_set_hash",
                                           "source_stay_ids",
                                           "contributing_stay_ids",
                                           "duplicate_stay_ids",
                                           "outside_service_period_stay_ids",
                                           "clipped_stay_ids",
                                           "overlapping_dates",
                                           "excluded_stays",
                                           "warning_message_keys",
                                           "trace",
                                           "calculation_version"}));

    const UniqueRentedNightDerivation two =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-03"), 2);
    EXPECT_EQ(
        compact(two.toJson()),
        R"({"schema_version":"unique-rented-nights-v1","request":{"request_id":"nights-1","property_id":"p1","service_period":{"kind":"explicit_inclusive_service_period","range":{"start":"2024-04-01","end":"2024-04-03","inclusive_date_count":3}},"property_time_zone":"Europe/Berlin","coverage_completeness":"complete","calculation_version":{"calculation_id":"unique-rented-nights","version":"1.0.0","result_tag":"rented-nights-v1"}},"requested_period":{"kind":"explicit_inclusive_service_period","range":{"start":"2024-04-01","end":"2024-04-03","inclusive_date_count":3}},"resolved_period":{"kind":"explicit_inclusive_service_period","range":{"start":"2024-04-01","end":"2024-04-03","inclusive_date_count":3}},"requested_scope":{"kind":"property","property_id":"p1"},"resolved_scope":{"kind":"property","property_id":"p1"},"applicable_basis":"rental_use","quality_code":"complete","coverage_is_authoritative":true,"coverage_completeness":"complete","observed_unique_night_count":2,"derived_unique_night_count":2,"exact_numerator":"2","exact_denominator":"3","exact_ratio":{"numerator":"2","denominator":"3"},"unique_rented_dates":["2024-04-01","2024-04-02"],"source_date_set_hash":"97709cfa6279af6810925f5aeb954fb765851177e0b6c5768e3126ead9926275","source_stay_ids":["stay-1"],"contributing_stay_ids":["stay-1"],"duplicate_stay_ids":[],"outside_service_period_stay_ids":[],"clipped_stay_ids":[],"overlapping_dates":[],"excluded_stays":[],"warning_message_keys":[],"trace":{"request_id":"nights-1","property_id":"p1","property_time_zone":"Europe/Berlin","date_contributions":[{"property_local_date":"2024-04-01","contributing_stay_ids":["stay-1"]},{"property_local_date":"2024-04-02","contributing_stay_ids":["stay-1"]}],"source_record_count":1,"excluded_record_count":0},"calculation_version":{"calculation_id":"unique-rented-nights","version":"1.0.0","result_tag":"rented-nights-v1"}})");
}

TEST(UniqueRentedNightDeriverTest, NoStaysIsATrueZeroAndIncompleteCoverageHasNoCount) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const UniqueRentedNightDerivation zero =
        UniqueRentedNightDeriver::derive(nightRequest(march), {}).value();
    EXPECT_EQ(zero.quality(), UniqueRentedNightQuality::trueZero);
    EXPECT_EQ(zero.derivedUniqueNightCount(), 0);
    EXPECT_EQ(zero.exactRatio(), ExactRatio::zero());
    EXPECT_EQ(zero.sourceDateSetHash(),
              QStringLiteral("4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945"));
    EXPECT_TRUE(zero.warnings().isEmpty());

    const UniqueRentedNightDerivation partial =
        UniqueRentedNightDeriver::derive(
            nightRequest(march, StayCoverageCompleteness::incomplete),
            {rentalStay({.id = "s1", .checkIn = "2024-02-28", .checkOut = "2024-03-02"})})
            .value();
    EXPECT_EQ(partial.quality(), UniqueRentedNightQuality::insufficientNightData);
    EXPECT_EQ(partial.observedUniqueNightCount(), 1);
    EXPECT_FALSE(partial.derivedUniqueNightCount().has_value());
    EXPECT_FALSE(partial.exactRatio().has_value());
    EXPECT_EQ(partial.warnings(),
              (QList<UniqueRentedNightWarning>{UniqueRentedNightWarning::stayClippedToServicePeriod,
                                               UniqueRentedNightWarning::insufficientCoverage}));
    const base::JsonObject json = partial.toJson();
    EXPECT_EQ(json.value("derived_unique_night_count"), base::JsonValue());
    EXPECT_EQ(json.value("exact_numerator"), base::JsonValue());
    EXPECT_EQ(json.value("exact_denominator"), base::JsonValue("31"));
    EXPECT_EQ(json.value("exact_ratio"), base::JsonValue());
    EXPECT_EQ(json.value("coverage_is_authoritative"), base::JsonValue(false));
}

TEST(UniqueRentedNightDeriverTest, RefusesTheFirstBadStayInIdOrder) {
    const UniqueRentedNightRequest request = nightRequest(rentalPeriod("2024-03-01", "2024-03-31"));
    const StayShape base{.id = "s1", .checkIn = "2024-03-02", .checkOut = "2024-03-04"};
    const auto refused = [&](const QList<NormalizedStayNightInput>& stays) {
        return UniqueRentedNightDeriver::derive(request, stays).error();
    };
    StayShape otherProperty = base;
    otherProperty.id = "s2";
    otherProperty.property = "p2";
    StayShape otherZone = base;
    otherZone.id = "s3";
    otherZone.zone = "UTC";
    StayShape newerRevision = base;
    newerRevision.revision = 2;
    EXPECT_EQ(refused({rentalStay(otherProperty)}),
              nightFailure(RentalUseFailureCode::propertyMismatch, "s2"));
    EXPECT_EQ(refused({rentalStay(otherZone)}),
              nightFailure(RentalUseFailureCode::timeZoneMismatch, "s3"));
    EXPECT_EQ(refused({rentalStay(base), rentalStay(newerRevision)}),
              nightFailure(RentalUseFailureCode::duplicateStayConflict, "s1"));
    // s1's conflict sorts before s2's property and s3's zone.
    EXPECT_EQ(refused({rentalStay(otherZone), rentalStay(otherProperty), rentalStay(newerRevision),
                       rentalStay(base)}),
              nightFailure(RentalUseFailureCode::duplicateStayConflict, "s1"));
    EXPECT_EQ(refused({rentalStay(otherZone), rentalStay(otherProperty)}),
              nightFailure(RentalUseFailureCode::propertyMismatch, "s2"));
}
