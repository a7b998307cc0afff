#include "corvel_engine/rental_use/property_use_resolver.h"
#include "corvel_engine/tests/rental_use/rental_use_fixtures.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::rental_use_fixtures;

namespace {

using UseReview = PropertyUseReviewCode;

}  // namespace

TEST(AreaUseProfileTest, TotalMustBePositiveAndHoldTheRentalArea) {
    const QString operation = QStringLiteral("area_use_profile_create");
    EXPECT_EQ(AreaUseProfile::create(useAreaMetres(0), useAreaMetres(0)).error(),
              ScalarFailure(ScalarFailureCode::totalAreaNotPositive, operation));
    EXPECT_EQ(AreaUseProfile::create(useAreaMetres(101), useAreaMetres(100)).error(),
              ScalarFailure(ScalarFailureCode::rentalAreaOutOfRange, operation));
    EXPECT_TRUE(AreaUseProfile::create(useAreaMetres(0), useAreaMetres(100)).has_value());
    EXPECT_TRUE(AreaUseProfile::create(useAreaMetres(100), useAreaMetres(100)).has_value());
}

TEST(EffectivePropertyUseProfileTest, ChecksIdsThenRevisionAndUnits) {
    const QString operation = QStringLiteral("effective_property_use_profile_create");
    const auto create = [](const char* profileId, std::int64_t revision, AreaUnit rentalUnit) {
        return EffectivePropertyUseProfile::create(
            {.areaUse =
                 AreaUseProfile::create(useAreaMetres(10, rentalUnit), useAreaMetres(100)).value(),
             .authorityRevision = revision,
             .effectiveRange =
                 InclusiveDateRange::create(isoDay("2024-01-01"), isoDay("2024-12-31")).value(),
             .entireDwellingDedicatedRental = false,
             .profileId = QString::fromLatin1(profileId),
             .propertyId = QStringLiteral("p1"),
             .sourceRecordId = QStringLiteral("rec-1")});
    };
    EXPECT_EQ(create("bad id", 0, AreaUnit::squareMetre).error(),
              RentalUseFailure(RentalUseFailureCode::malformedStableId, operation));
    const RentalUseFailure invalid(RentalUseFailureCode::invalidProfile, operation, {"prof-1"});
    EXPECT_EQ(create("prof-1", 0, AreaUnit::squareMetre).error(), invalid);
    EXPECT_EQ(create("prof-1", 1, AreaUnit::squareFoot).error(), invalid);
    EXPECT_EQ(
        compact(create("prof-1", 3, AreaUnit::squareMetre)->toJson()),
        R"({"profile_id":"prof-1","property_id":"p1","area_use":{"total_area":{"square_metre_e8":"10000000000","display_unit":"square_metre","original_input":"100"},"rental_area":{"square_metre_e8":"1000000000","display_unit":"square_metre","original_input":"10"}},"canonical_area_unit":"square_metre_e8","display_area_unit":"square_metre","entire_dwelling_dedicated_rental":false,"effective_range":{"start":"2024-01-01","end":"2024-12-31","inclusive_date_count":366},"source_record_id":"rec-1","authority_revision":3})");
}

TEST(PropertyUseResolverTest, OneProfileOverTheWholePeriodResolvesWithAReducedRatio) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const PropertyUseResolution resolved = useResolution(
        march, {useProfile({.id = "later", .start = "2024-05-01", .end = "2024-05-31"}),
                useProfile({.id = "whole", .start = "2024-03-01", .end = "2024-03-31"})});
    EXPECT_EQ(resolved.status(), PropertyUseResolutionStatus::resolved);
    EXPECT_EQ(resolved.effectiveProfile()->profileId(), QStringLiteral("whole"));
    EXPECT_EQ(resolved.areaRatio(), ExactRatio::create(1, 2).value());
    EXPECT_EQ(resolved.consideredProfileIds(), QList<QString>{"whole"});
    EXPECT_EQ(resolved.ignoredProfileIds(), QList<QString>{"later"});
    const base::JsonObject json = resolved.toJson();
    EXPECT_EQ(json.value("exact_numerator"), base::JsonValue("1"));
    EXPECT_EQ(json.value("exact_denominator"), base::JsonValue("2"));
    EXPECT_EQ(json.value("quality_code"), base::JsonValue("complete"));
    EXPECT_EQ(json.value("may_use_area_method"), base::JsonValue(true));
    EXPECT_EQ(json.value("warning_message_keys"), base::JsonValue(base::JsonArray{}));
    const base::JsonValue trace = json.value("trace");
    EXPECT_EQ(
        compact(*trace.toObject()),
        R"({"request_id":"use-1","property_id":"p1","profile_ids":["whole"],"source_record_ids":["record-whole"],"resolution_reason":"one_profile_covers_complete_service_period"})");
    EXPECT_EQ(json.keys(), (QList<QString>{"schema_version",
                                           "request",
                                           "requested_period",
                                           "resolved_period",
                                           "requested_scope",
                                           "resolved_scope",
                                           "applicable_basis",
                                           "status",
                                           "quality_code",
                                           "may_use_area_method",
                                           "effective_profile",
                                           "area_ratio",
                                           "exact_numerator",
                                           "exact_denominator",
                                           "considered_profile_ids",
                                           "ignored_profile_ids",
                                           "review_codes",
                                           "warning_message_keys",
                                           "gap_dates",
                                           "overlap_dates",
                                           "boundary_dates",
                                           "trace",
                                           "calculation_version"}));
}

TEST(PropertyUseResolverTest, GapsOverlapsAndBoundariesNeedReview) {
    const ServicePeriod tenDays = rentalPeriod("2024-03-01", "2024-03-12");
    struct Case {
        const char* name;
        QList<EffectivePropertyUseProfile> profiles;
        QList<UseReview> codes;
        QList<QString> gaps;
        QList<QString> overlaps;
        QList<QString> boundaries;
    };
    const QList<Case> cases{
        {"starts a day late",
         {useProfile({.id = "a", .start = "2024-03-02", .end = "2024-12-31"})},
         {UseReview::profileGap},
         {"2024-03-01"},
         {},
         {}},
        {"meets inside the period",
         {useProfile({.id = "a", .start = "2024-01-01", .end = "2024-03-10"}),
          useProfile({.id = "b", .start = "2024-03-11", .end = "2024-12-31"})},
         {UseReview::profileBoundary},
         {},
         {},
         {"2024-03-11"}},
        // Day 5 is covered twice; the change from a to b on day 6 follows an overlap.
        {"overlap then change",
         {useProfile({.id = "a", .start = "2024-01-01", .end = "2024-03-05"}),
          useProfile({.id = "b", .start = "2024-03-05", .end = "2024-12-31"})},
         {UseReview::profileOverlap},
         {},
         {"2024-03-05"},
         {}},
        {"gap, overlap and boundary",
         {useProfile({.id = "a", .start = "2024-03-02", .end = "2024-03-04"}),
          useProfile({.id = "b", .start = "2024-03-04", .end = "2024-03-08"}),
          useProfile({.id = "c", .start = "2024-03-09", .end = "2024-03-12"})},
         {UseReview::profileGap, UseReview::profileOverlap, UseReview::profileBoundary},
         {"2024-03-01"},
         {"2024-03-04"},
         {"2024-03-09"}},
        // No gap, but two profiles: still not one effective profile.
        {"one profile per half, no days shared",
         {useProfile({.id = "b", .start = "2024-03-07", .end = "2024-03-12"}),
          useProfile({.id = "a", .start = "2024-03-01", .end = "2024-03-06"})},
         {UseReview::profileBoundary},
         {},
         {},
         {"2024-03-07"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyUseResolution r = useResolution(tenDays, c.profiles);
        EXPECT_EQ(r.status(), PropertyUseResolutionStatus::reviewRequired);
        EXPECT_FALSE(r.effectiveProfile().has_value());
        EXPECT_FALSE(r.areaRatio().has_value());
        EXPECT_EQ(r.reviewCodes(), c.codes);
        EXPECT_EQ(isoDates(r.gapDates()), c.gaps);
        EXPECT_EQ(isoDates(r.overlapDates()), c.overlaps);
        EXPECT_EQ(isoDates(r.boundaryDates()), c.boundaries);
        const base::JsonObject json = r.toJson();
        EXPECT_EQ(json.value("quality_code"), base::JsonValue("profile_gap_or_boundary"));
        EXPECT_EQ(json.value("exact_numerator"), base::JsonValue());
        const base::JsonValue trace = json.value("trace");
        EXPECT_EQ(trace.toObject()->value("resolution_reason"),
                  base::JsonValue("profile_review_required"));
    }
    // Considered ids follow profile order.
    EXPECT_EQ(useResolution(tenDays, cases.back().profiles).consideredProfileIds(),
              (QList<QString>{"a", "b"}));
}

TEST(PropertyUseResolverTest, RefusesForeignAndRepeatedProfilesAnywhere) {
    const PropertyUseResolutionRequest request =
        useRequest(rentalPeriod("2024-03-01", "2024-03-31"));
    const QString operation = QStringLiteral("property_use_resolve");
    // The repeat lies wholly outside the period and is still refused.
    EXPECT_EQ(PropertyUseResolver::resolve(
                  {useProfile({.id = "a", .start = "2024-03-01", .end = "2024-03-31"}),
                   useProfile({.id = "a", .start = "2025-01-01", .end = "2025-01-31"})},
                  request)
                  .error(),
              RentalUseFailure(RentalUseFailureCode::duplicateProfile, operation, {"a"}));
    EXPECT_EQ(
        PropertyUseResolver::resolve(
            {useProfile({.id = "a", .start = "2024-03-01", .end = "2024-03-31"}),
             useProfile({.id = "x", .start = "2023-01-01", .end = "2023-01-31", .property = "p2"})},
            request)
            .error(),
        RentalUseFailure(RentalUseFailureCode::propertyMismatch, operation, {"x"}));
}

TEST(PropertyUseResolverTest, OnlyAnEffectiveDedicatedProfileWarns) {
    const ServicePeriod march = rentalPeriod("2024-03-01", "2024-03-31");
    const PropertyUseResolution dedicated = useResolution(
        march,
        {useProfile({.id = "d", .start = "2024-01-01", .end = "2024-12-31", .dedicated = true})});
    EXPECT_EQ(dedicated.toJson().value("warning_message_keys"),
              base::JsonValue(base::JsonArray{dedicatedRentalWarningKey()}));
    const PropertyUseResolution notEffective = useResolution(
        march,
        {useProfile({.id = "d", .start = "2024-03-02", .end = "2024-12-31", .dedicated = true})});
    EXPECT_EQ(notEffective.toJson().value("warning_message_keys"),
              base::JsonValue(base::JsonArray{"rental_use.profile_review.gap"}));
}
