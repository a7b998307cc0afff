#include "corvel_data/replica/shared_listing_platform_v1.h"

#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_domain/properties/property_listing_platform_record.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const platformId = "01890a5d-ac96-774b-9cce-b302099a8400";
const char* const platformPortfolio = "01890a5d-ac96-774b-9cce-b302099a8401";
const char* const platformListing = "01890a5d-ac96-774b-9cce-b302099a8402";
const char* const platformCustomKey = "custom:01890a5d-ac96-774b-9cce-b302099a8403";

CanonicalMap platformContent() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", platformId},
                        {"portfolio_id", platformPortfolio},
                        {"property_id", platformListing},
                        {"platform_key", platformCustomKey},
                        {"display_label", "Lake Stays"},
                        {"is_custom", true},
                        {"version", "2"},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"updated_at", "2024-02-02T03:04:05.123456Z"},
                        {"archived_at", CanonicalValue()}};
}

CanonicalMap platformWith(std::initializer_list<std::pair<const char*, CanonicalValue>> fields) {
    CanonicalMap content = platformContent();
    for (const auto& [key, value] : fields) {
        content.insert(QString::fromLatin1(key), value);
    }
    return content;
}

CanonicalMap platformChange(const CanonicalMap& value) {
    return CanonicalMap{{"entity", "property_listing_platforms"},
                        {"key", CanonicalMap{{"id", platformId}}},
                        {"unit", "configuration"},
                        {"action", "set"},
                        {"value", value},
                        {"blobs", CanonicalList{}}};
}

CanonicalMap platformChangeWith(const char* field, CanonicalValue value) {
    CanonicalMap change = platformChange(platformContent());
    change.insert(QString::fromLatin1(field), std::move(value));
    return change;
}

TEST(SharedListingPlatformV1Test, DecodeKeepsOnlyCatalogueAcceptedNormalisedValues) {
    CanonicalMap extra = platformContent();
    extra.insert(QStringLiteral("note"), "x");
    CanonicalMap missing = platformContent();
    missing.remove(QStringLiteral("archived_at"));
    struct Case {
        const char* name;
        CanonicalMap content;
        bool decodes;
    };
    const Case cases[] = {
        {"custom as written", platformContent(), true},
        {"archived", platformWith({{"archived_at", "2024-03-01T00:00:00.000Z"}}), true},
        {"built in",
         platformWith(
             {{"platform_key", "airbnb"}, {"display_label", "Airbnb"}, {"is_custom", false}}),
         true},
        {"label with a leading blank", platformWith({{"display_label", " Lake Stays"}}), false},
        {"label with a trailing blank", platformWith({{"display_label", "Lake Stays "}}), false},
        {"label with two blanks", platformWith({{"display_label", "Lake  Stays"}}), false},
        {"empty label", platformWith({{"display_label", ""}}), false},
        {"custom under a built-in key", platformWith({{"platform_key", "vrbo"}}), false},
        {"built in under a custom key", platformWith({{"is_custom", false}}), false},
        {"built in under an unknown key",
         platformWith({{"platform_key", "expedia"}, {"is_custom", false}}), false},
        {"custom key in upper case",
         platformWith({{"platform_key", "custom:01890A5D-AC96-774B-9CCE-B302099A8403"}}), false},
        {"is_custom as text", platformWith({{"is_custom", "true"}}), false},
        {"is_custom as number", platformWith({{"is_custom", 1}}), false},
        {"version 0", platformWith({{"version", "0"}}), false},
        {"version 01", platformWith({{"version", "01"}}), false},
        {"version as number", platformWith({{"version", 2}}), false},
        {"instant without fraction", platformWith({{"created_at", "2024-01-02T03:04:05Z"}}), false},
        {"archived with offset", platformWith({{"archived_at", "2024-03-01T00:00:00.000+00:00"}}),
         false},
        {"listing not an id", platformWith({{"property_id", "listing"}}), false},
        {"codec version 2", platformWith({{"codec_version", "2"}}), false},
        {"extra key", extra, false},
        {"missing key", missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedListingPlatformV1::decode(c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
            EXPECT_EQ(decoded->isCurrent(),
                      c.content.value(QStringLiteral("archived_at")).isNull());
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_listing_platform"));
        }
    }
}

TEST(SharedListingPlatformV1Test, ChangeCarriesTheValueUnderItsIdAsConfiguration) {
    const SharedListingPlatformV1 value =
        SharedListingPlatformV1::decode(platformContent()).value();
    ASSERT_EQ(value.change(), platformChange(platformContent()));
    EXPECT_EQ(SharedListingPlatformV1::decodeChange(value.change()).value(), value);

    CanonicalMap otherKey = platformChange(platformContent());
    otherKey.insert(QStringLiteral("key"),
                    CanonicalMap{{"id", "01890a5d-ac96-774b-9cce-b302099a84ff"}});
    struct Case {
        const char* name;
        CanonicalMap change;
    };
    const Case cases[] = {
        {"extra key field",
         platformChangeWith("key", CanonicalMap{{"id", platformId}, {"x", "1"}})},
        {"unit record", platformChangeWith("unit", "record")},
        {"another entity", platformChangeWith("entity", "property_use_profiles")},
        {"delete", platformChangeWith("action", "delete")},
        {"a blob", platformChangeWith("blobs", CanonicalList{QString(64, u'a')})},
        {"key naming another id", otherKey},
        {"invalid value", platformChange(platformWith({{"display_label", "Lake  Stays"}}))},
        {"value not an object", platformChangeWith("value", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedListingPlatformV1::decodeChange(c.change);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_listing_platform_change"));
    }

    testing::ReplicaMutator mutator({platformCustomKey, "airbnb", "property_listing_platforms"});
    for (int round = 0; round < 400; ++round) {
        const auto decoded = SharedListingPlatformV1::decodeChange(mutator.mutate(value.change()));
        if (!decoded) {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_listing_platform_change"));
        }
    }
}

TEST(SharedListingPlatformV1Test, RecordContentAndIdentityDigest) {
    using domain::Instant;
    const auto id = [](const char* text) {
        return domain::DomainId::parse(QString::fromLatin1(text)).value();
    };
    const auto instant = [](const char* text) {
        return Instant::parse(QString::fromLatin1(text)).value();
    };
    const domain::PropertyListingPlatformRecord record{id(platformId),
                                                       id(platformPortfolio),
                                                       id(platformListing),
                                                       QString::fromLatin1(platformCustomKey),
                                                       QStringLiteral("Lake Stays"),
                                                       domain::PropertyListingPlatformKind::custom,
                                                       2,
                                                       instant("2024-01-02T03:04:05Z"),
                                                       instant("2024-02-02T04:04:05.123456+01:00"),
                                                       std::nullopt};
    EXPECT_EQ(SharedListingPlatformV1::contentOf(record), platformContent());

    const SharedListingPlatformV1 base = SharedListingPlatformV1::decode(platformContent()).value();
    // Label, version and instants other than the created one may move; the identity stays.
    const auto moved =
        SharedListingPlatformV1::decode(platformWith({{"display_label", "Lake Stays Co"},
                                                      {"version", "3"},
                                                      {"updated_at", "2024-04-01T00:00:00.000Z"},
                                                      {"archived_at", "2024-04-01T00:00:00.000Z"}}))
            .value();
    EXPECT_EQ(moved.identityDigest(), base.identityDigest());
    EXPECT_NE(moved.digest(), base.digest());
    for (const char* field : {"created_at", "property_id"}) {
        SCOPED_TRACE(field);
        const CanonicalValue other = QString::fromLatin1(field) == u"created_at"
                                         ? CanonicalValue("2024-01-02T03:04:05.001Z")
                                         : CanonicalValue("01890a5d-ac96-774b-9cce-b302099a84fe");
        const auto changed =
            SharedListingPlatformV1::decode(platformWith({{field, other}})).value();
        EXPECT_NE(changed.identityDigest(), base.identityDigest());
    }
}

}  // namespace
}  // namespace corvel::data
