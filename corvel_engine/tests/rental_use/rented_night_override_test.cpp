#include "corvel_engine/rental_use/rented_night_override.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

RentalUseResult<RentedNightOverride> overrideOf(
    const UniqueRentedNightDerivation& derivation, std::int64_t count,
    const QString& reason = QStringLiteral("Owner stay"), const char* id = "ovr-1",
    const char* at = "2024-05-01T09:30:00Z") {
    return RentedNightOverride::create(
        {.authorTimestamp = UtcAuditInstant::parse(QString::fromLatin1(at)).value(),
         .derivation = derivation,
         .overrideId = QString::fromLatin1(id),
         .overrideNightCount = count,
         .reason = reason});
}

RentalUseFailure overrideFailure(RentalUseFailureCode code, QList<QString> ids = {"ovr-1"}) {
    return RentalUseFailure(code, QStringLiteral("rented_night_override_create"), std::move(ids));
}

}  // namespace

TEST(RentedNightOverrideTest, BoundsTheCountByTheWholePeriod) {
    const UniqueRentedNightDerivation derived =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 12);
    EXPECT_EQ(overrideOf(derived, 0)->exactRatio(), ExactRatio::zero());
    EXPECT_EQ(overrideOf(derived, 30)->exactRatio(), ExactRatio::one());
    const RentalUseResult<RentedNightOverride> tooMany = overrideOf(derived, 31);
    EXPECT_EQ(tooMany.error(), overrideFailure(RentalUseFailureCode::overrideOutOfRange));
    EXPECT_EQ(tooMany.error().toJson().value("code"), base::JsonValue("override_out_of_range"));
    EXPECT_EQ(overrideOf(derived, -1).error(),
              overrideFailure(RentalUseFailureCode::overrideOutOfRange));
    // Incomplete coverage still bounds by every day of the period.
    const UniqueRentedNightDerivation partial = derivedNights(
        rentalPeriod("2024-04-01", "2024-04-30"), 3, StayCoverageCompleteness::incomplete);
    EXPECT_TRUE(overrideOf(partial, 30).has_value());
    EXPECT_FALSE(overrideOf(partial, 31).has_value());
}

TEST(RentedNightOverrideTest, NeedsAStableIdThenAReasonOfOneToFiveHundredCharacters) {
    const UniqueRentedNightDerivation derived =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 12);
    EXPECT_EQ(overrideOf(derived, 99, QString(), "bad id").error(),
              overrideFailure(RentalUseFailureCode::malformedStableId, {}));
    EXPECT_EQ(overrideOf(derived, 5, QStringLiteral(" \t\n ")).error(),
              overrideFailure(RentalUseFailureCode::invalidOverride));
    EXPECT_EQ(overrideOf(derived, 99, QString(501, u'x')).error(),
              overrideFailure(RentalUseFailureCode::invalidOverride));
    const QString longest(500, u'r');
    const RentedNightOverride kept =
        overrideOf(derived, 5, QStringLiteral("  ") + longest + QStringLiteral(" \n")).value();
    EXPECT_EQ(kept.reason(), longest);
    EXPECT_EQ(kept.toString(),
              QStringLiteral("RentedNightOverride(overrideId: ovr-1, propertyId: p1)"));
}

TEST(RentedNightOverrideTest, WritesTheReducedRatioAndKeepsTheDerivedCount) {
    const UniqueRentedNightDerivation derived =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 12);
    const RentedNightOverride ten = overrideOf(derived, 10).value();
    EXPECT_EQ(ten.differenceFromDerived(), -2);
    const base::JsonObject json = ten.toJson();
    EXPECT_EQ(json.value("exact_numerator"), base::JsonValue("1"));
    EXPECT_EQ(json.value("exact_denominator"), base::JsonValue("3"));
    EXPECT_EQ(json.value("derived_night_count"), base::JsonValue(12));
    EXPECT_EQ(json.value("difference_from_derived"), base::JsonValue(-2));
    EXPECT_EQ(json.value("warning_message_keys"),
              base::JsonValue(base::JsonArray{"rental_use.nights.warning.override_applied"}));
    EXPECT_EQ(json.keys(), (QList<QString>{"schema_version",
                                           "override_id",
                                           "property_id",
                                           "requested_period",
                                           "resolved_period",
                                           "requested_scope",
                                           "resolved_scope",
                                           "applicable_basis",
                                           "quality_code",
                                           "derived_quality_code",
                                           "derived_night_count",
                                           "observed_night_count",
                                           "override_night_count",
                                           "difference_from_derived",
                                           "exact_numerator",
                                           "exact_denominator",
                                           "exact_ratio",
                                           "reason",
                                           "author_id",
                                           "author_timestamp",
                                           "source_stay_ids",
                                           "source_date_set_hash",
                                           "provenance_fingerprint",
                                           "warning_message_keys",
                                           "trace",
                                           "calculation_version"}));
    const base::JsonValue trace = json.value("trace");
    EXPECT_EQ(
        compact(*trace.toObject()),
        QByteArray(
            R"({"derivation_request_id":"nights-1","source_stay_ids":["stay-1"],"derived_value_retained":true,"source_date_set_hash":")") +
            derived.sourceDateSetHash().toLatin1() + R"("})");

    const UniqueRentedNightDerivation partial = derivedNights(
        rentalPeriod("2024-04-01", "2024-04-30"), 3, StayCoverageCompleteness::incomplete);
    const RentedNightOverride onPartial = overrideOf(partial, 10).value();
    EXPECT_FALSE(onPartial.differenceFromDerived().has_value());
    const base::JsonObject partialJson = onPartial.toJson();
    EXPECT_EQ(partialJson.value("derived_night_count"), base::JsonValue());
    EXPECT_EQ(partialJson.value("difference_from_derived"), base::JsonValue());
    EXPECT_EQ(partialJson.value("derived_quality_code"),
              base::JsonValue("insufficient_night_data"));
    EXPECT_EQ(partialJson.value("warning_message_keys"),
              base::JsonValue(
                  base::JsonArray{"rental_use.nights.warning.override_applied",
                                  "rental_use.nights.warning.override_on_insufficient_coverage"}));
}

TEST(RentedNightOverrideTest, FingerprintCoversReasonInstantAndDerivation) {
    const UniqueRentedNightDerivation derived =
        derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 12);
    const RentedNightOverride ten = overrideOf(derived, 10).value();
    const QString expected = fingerprintDigest(
        QStringLiteral(R"({"override_id":"ovr-1","derivation_source_date_set_hash":")") +
        derived.sourceDateSetHash() +
        QStringLiteral(
            R"(","derivation_quality":"complete","derived_night_count":12,"override_night_count":10,"denominator_date_count":30,"reason":"Owner stay","author_id":"local-user","author_timestamp":"2024-05-01T09:30:00Z","source_stay_ids":["stay-1"],"calculation_version":{"calculation_id":"unique-rented-nights","version":"1.0.0","result_tag":"rented-nights-v1"}})"));
    EXPECT_EQ(ten.provenanceFingerprint(), expected);
    EXPECT_EQ(overrideOf(derived, 10, QStringLiteral("  Owner stay  "))->provenanceFingerprint(),
              expected);
    for (const RentedNightOverride& other :
         {overrideOf(derived, 10, QStringLiteral("Owner  stay")).value(),
          overrideOf(derived, 10, QStringLiteral("Owner stay"), "ovr-1", "2024-05-01T09:30:00.000Z")
              .value(),
          overrideOf(derivedNights(rentalPeriod("2024-04-01", "2024-04-30"), 11), 10).value()}) {
        EXPECT_NE(other.provenanceFingerprint(), expected);
    }
}
