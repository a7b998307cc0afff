#include "corvel_data/replica/shared_property_use_v1.h"

#include "corvel_data/tests/replica/replica_mutations.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const useProfileId = "01890a5d-ac96-774b-9cce-b302099a8600";
const char* const useWeekendId = "01890a5d-ac96-774b-9cce-b302099a8601";
const char* const usePortfolio = "01890a5d-ac96-774b-9cce-b302099a8602";
const char* const useListing = "01890a5d-ac96-774b-9cce-b302099a8603";

CanonicalMap useProfileContent() {
    return CanonicalMap{{"version", "1"},
                        {"id", useProfileId},
                        {"portfolio_id", usePortfolio},
                        {"property_id", useListing},
                        {"total_area_milliunits", "120000"},
                        {"rental_area_milliunits", "30000"},
                        {"area_unit", "squareMeters"},
                        {"dedicated_rental", false},
                        {"optional_percentage_basis_points", "2500"},
                        {"percentage_provenance", "userCustom"},
                        {"notes", "Upstairs flat"},
                        {"source_kind", "user"},
                        {"effective_from", "2024-01-01"},
                        {"effective_to", "2024-07-01"},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"archived_at", CanonicalValue()}};
}

CanonicalMap useWeekendContent() {
    return CanonicalMap{{"version", "1"},
                        {"id", useWeekendId},
                        {"portfolio_id", usePortfolio},
                        {"property_id", useListing},
                        {"weekend_days_mask", "96"},
                        {"notes", CanonicalValue()},
                        {"source_kind", "professional"},
                        {"effective_from", "2024-01-01"},
                        {"effective_to", CanonicalValue()},
                        {"created_at", "2024-01-02T03:04:05.123456Z"},
                        {"archived_at", "2024-05-01T00:00:00.000Z"}};
}

CanonicalMap useWith(CanonicalMap content,
                     std::initializer_list<std::pair<const char*, CanonicalValue>> fields) {
    for (const auto& [key, value] : fields) {
        content.insert(QString::fromLatin1(key), value);
    }
    return content;
}

CanonicalMap useChange(const char* entity, const char* id, const CanonicalMap& value) {
    return CanonicalMap{{"entity", entity},        {"key", CanonicalMap{{"id", id}}},
                        {"unit", "configuration"}, {"action", "set"},
                        {"value", value},          {"blobs", CanonicalList{}}};
}

TEST(SharedPropertyUseV1Test, ProfileDecodeChecksAreasPercentageNotesAndPeriod) {
    CanonicalMap extra = useProfileContent();
    extra.insert(QStringLiteral("codec_version"), "1");
    struct Case {
        const char* name;
        CanonicalMap content;
        bool decodes;
    };
    const Case cases[] = {
        {"as written", useProfileContent(), true},
        {"zero areas",
         useWith(useProfileContent(),
                 {{"total_area_milliunits", "0"}, {"rental_area_milliunits", "0"}}),
         true},
        {"rental above total", useWith(useProfileContent(), {{"rental_area_milliunits", "120001"}}),
         false},
        {"negative total", useWith(useProfileContent(), {{"total_area_milliunits", "-1"}}), false},
        {"area with a leading zero",
         useWith(useProfileContent(), {{"total_area_milliunits", "0120"}}), false},
        {"full percentage by a professional",
         useWith(useProfileContent(), {{"optional_percentage_basis_points", "10000"},
                                       {"percentage_provenance", "professional"}}),
         true},
        {"percentage 10001",
         useWith(useProfileContent(), {{"optional_percentage_basis_points", "10001"}}), false},
        {"percentage without provenance",
         useWith(useProfileContent(), {{"percentage_provenance", CanonicalValue()}}), false},
        {"provenance without percentage",
         useWith(useProfileContent(), {{"optional_percentage_basis_points", CanonicalValue()}}),
         false},
        {"neither percentage nor provenance",
         useWith(useProfileContent(), {{"optional_percentage_basis_points", CanonicalValue()},
                                       {"percentage_provenance", CanonicalValue()}}),
         true},
        {"notes of 1000 units", useWith(useProfileContent(), {{"notes", QString(1000, u'n')}}),
         true},
        {"notes of 1001 units", useWith(useProfileContent(), {{"notes", QString(1001, u'n')}}),
         false},
        // An emoji counts two UTF-16 units.
        {"notes of 999 units and an emoji",
         useWith(useProfileContent(),
                 {{"notes", QString(999, u'n') + QStringLiteral("\U0001F600")}}),
         false},
        {"end equal to start", useWith(useProfileContent(), {{"effective_to", "2024-01-01"}}),
         false},
        {"open end", useWith(useProfileContent(), {{"effective_to", CanonicalValue()}}), true},
        {"no calendar date", useWith(useProfileContent(), {{"effective_from", "2024-02-30"}}),
         false},
        {"unknown area unit", useWith(useProfileContent(), {{"area_unit", "acres"}}), false},
        {"dedicated as text", useWith(useProfileContent(), {{"dedicated_rental", "false"}}), false},
        {"unknown source", useWith(useProfileContent(), {{"source_kind", "guess"}}), false},
        {"instant without milliseconds",
         useWith(useProfileContent(), {{"created_at", "2024-01-02T03:04:05Z"}}), false},
        {"version 2", useWith(useProfileContent(), {{"version", "2"}}), false},
        {"codec_version beside version", extra, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedPropertyUseProfileV1::decode(c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_property_use_profile"));
        }
    }
}

TEST(SharedPropertyUseV1Test, WeekendDecodeReadsTheDayMask) {
    struct Case {
        const char* mask;
        QSet<int> days;  // empty: refused
    };
    const Case cases[] = {
        {"96", {6, 7}}, {"127", {1, 2, 3, 4, 5, 6, 7}},
        {"1", {1}},     {"0", {}},
        {"128", {}},    {"-1", {}},
        {"096", {}},    {"+96", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const auto decoded =
            SharedWeekendV1::decode(useWith(useWeekendContent(), {{"weekend_days_mask", c.mask}}));
        ASSERT_EQ(decoded.has_value(), !c.days.isEmpty());
        if (decoded) {
            EXPECT_EQ(decoded->record().weekendDays, c.days);
            EXPECT_EQ(decoded->content(),
                      useWith(useWeekendContent(), {{"weekend_days_mask", c.mask}}));
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_weekend_configuration"));
        }
    }
    EXPECT_FALSE(
        SharedWeekendV1::decode(useWith(useWeekendContent(), {{"weekend_days_mask", 96}})));
    EXPECT_FALSE(
        SharedWeekendV1::decode(useWith(useWeekendContent(), {{"effective_to", "2023-12-31"}})));
}

TEST(SharedPropertyUseV1Test, ChangesCarryEitherKindAndRefuseAnyMismatch) {
    const SharedPropertyUseV1 profile =
        SharedPropertyUseProfileV1::decode(useProfileContent()).value();
    const SharedPropertyUseV1 weekend = SharedWeekendV1::decode(useWeekendContent()).value();
    ASSERT_EQ(profile.change(),
              useChange("property_use_profiles", useProfileId, useProfileContent()));
    ASSERT_EQ(weekend.change(),
              useChange("weekend_configurations", useWeekendId, useWeekendContent()));
    EXPECT_EQ(SharedPropertyUseV1::decodeChange(profile.change()).value(), profile);
    EXPECT_NE(SharedPropertyUseV1::decodeChange(weekend.change()).value().weekend(), nullptr);
    EXPECT_EQ(profile.entityKey(), QStringLiteral("property_use_profiles:") + useProfileId);

    CanonicalMap seventh = profile.change();
    seventh.insert(QStringLiteral("origin"), "x");
    CanonicalMap extraKey = profile.change();
    extraKey.insert(QStringLiteral("key"), CanonicalMap{{"id", useProfileId}, {"x", "1"}});
    CanonicalMap record = profile.change();
    record.insert(QStringLiteral("unit"), "record");
    struct Case {
        const char* name;
        CanonicalMap change;
    };
    const Case cases[] = {
        {"key naming another id",
         useChange("property_use_profiles", useWeekendId, useProfileContent())},
        {"weekend entity over profile keys",
         useChange("weekend_configurations", useProfileId, useProfileContent())},
        {"unknown entity", useChange("properties", useProfileId, useProfileContent())},
        {"a seventh key", seventh},
        {"a second key field", extraKey},
        {"unit record", record},
        {"invalid value",
         useChange("property_use_profiles", useProfileId,
                   useWith(useProfileContent(), {{"rental_area_milliunits", "120001"}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedPropertyUseV1::decodeChange(c.change);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_property_use_change"));
    }

    testing::ReplicaMutator mutator({"weekend_configurations", "2024-01-01", "96", "squareFeet"});
    for (int round = 0; round < 400; ++round) {
        const SharedPropertyUseV1& base = round % 2 == 0 ? profile : weekend;
        const auto decoded = SharedPropertyUseV1::decodeChange(mutator.mutate(base.change()));
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_property_use_change"));
        }
    }
}

TEST(SharedPropertyUseV1Test, IdentityDigestIgnoresOnlyTheEndAndTheArchive) {
    const SharedPropertyUseV1 base =
        SharedPropertyUseProfileV1::decode(useProfileContent()).value();
    const SharedPropertyUseV1 closed =
        SharedPropertyUseProfileV1::decode(
            useWith(useProfileContent(),
                    {{"effective_to", "2024-09-01"}, {"archived_at", "2024-09-01T00:00:00.000Z"}}))
            .value();
    EXPECT_EQ(closed.identityDigest(), base.identityDigest());
    EXPECT_NE(closed.digest(), base.digest());
    const SharedPropertyUseV1 renoted =
        SharedPropertyUseProfileV1::decode(useWith(useProfileContent(), {{"notes", "Other"}}))
            .value();
    EXPECT_NE(renoted.identityDigest(), base.identityDigest());
}

}  // namespace
}  // namespace corvel::data
