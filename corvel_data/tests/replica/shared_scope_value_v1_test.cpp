#include "corvel_data/replica/shared_scope_value_v1.h"
#include "corvel_data/replica/shared_scope_kinds_v1.h"
#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const scopeValuePortfolio = "01890a5d-ac96-774b-9cce-b302099a8000";
const char* const scopeValueListing = "01890a5d-ac96-774b-9cce-b302099a8001";
const char* const scopeValueGroup = "01890a5d-ac96-774b-9cce-b302099a8002";
const char* const scopeValueMembership = "01890a5d-ac96-774b-9cce-b302099a8003";

CanonicalMap listingRoot() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", scopeValueListing},
                        {"portfolio_id", scopeValuePortfolio},
                        {"display_name", "Harbour loft"},
                        {"currency_code", "EUR"},
                        {"time_zone_id", "Europe/Lisbon"},
                        {"source_listing_key", "air:123"},
                        {"created_at", "2024-05-01T10:00:00.000Z"},
                        {"updated_at", "2024-05-02T10:00:00.123456Z"},
                        {"archived_at", CanonicalValue()}};
}

CanonicalMap groupRoot() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", scopeValueGroup},
                        {"portfolio_id", scopeValuePortfolio},
                        {"display_name", "Harbour"},
                        {"created_at", "2024-05-01T10:00:00.000Z"},
                        {"updated_at", "2024-05-01T10:00:00.000Z"},
                        {"archived_at", "2024-06-01T00:00:00.000Z"}};
}

CanonicalMap membership() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", scopeValueMembership},
                        {"portfolio_id", scopeValuePortfolio},
                        {"property_group_id", scopeValueGroup},
                        {"property_id", scopeValueListing},
                        {"effective_from", "2024-05-01T10:00:00.000Z"},
                        {"effective_to", "2024-07-01T00:00:00.000Z"},
                        {"created_at", "2024-05-01T10:00:00.000Z"}};
}

CanonicalMap listingMetadata() {
    return CanonicalMap{{"codec_version", "1"},
                        {"property_id", scopeValueListing},
                        {"portfolio_id", scopeValuePortfolio},
                        {"nickname", "Loft"},
                        {"partial_location", CanonicalValue()},
                        {"active_from", "2024-05-01"},
                        {"active_to", CanonicalValue()},
                        {"notes", ""},
                        {"display_order", "0"},
                        {"version", "3"},
                        {"updated_at", "2024-05-03T00:00:00.000Z"}};
}

CanonicalMap groupMetadata() {
    return CanonicalMap{{"codec_version", "1"},
                        {"property_group_id", scopeValueGroup},
                        {"portfolio_id", scopeValuePortfolio},
                        {"display_order", "2"},
                        {"version", "1"},
                        {"updated_at", "2024-05-03T00:00:00.000Z"},
                        {"notes", "Sea side"}};
}

CanonicalMap membershipOrder() {
    return CanonicalMap{{"codec_version", "1"},
                        {"membership_id", scopeValueMembership},
                        {"portfolio_id", scopeValuePortfolio},
                        {"member_order", "9223372036854775807"},
                        {"version", "1"},
                        {"updated_at", "2024-05-03T00:00:00.000Z"}};
}

struct ScopeValueSample {
    const char* entity;
    CanonicalMap content;
    const char* invalid;
};

QList<ScopeValueSample> scopeValueSamples() {
    return {
        {"properties", listingRoot(), "invalid_property_root"},
        {"property_groups", groupRoot(), "invalid_group_root"},
        {"property_group_memberships", membership(), "invalid_membership"},
        {"property_lifecycle_extensions", listingMetadata(), "invalid_property_metadata"},
        {"property_group_lifecycle_extensions", groupMetadata(), "invalid_group_metadata"},
        {"membership_order_extensions", membershipOrder(), "invalid_membership_order"},
    };
}

QString scopeValueTextOf(const CanonicalValue& value) {
    return *value.toString();
}

CanonicalMap scopeValueMapOf(const CanonicalValue& value) {
    return *value.toObject();
}

SharedScopeValueV1 scopeValue(const char* entity, const CanonicalMap& content) {
    return SharedScopeValueV1::decode(QString::fromLatin1(entity), content).value();
}

CanonicalMap with(CanonicalMap map, const char* key, CanonicalValue value) {
    map.insert(QString::fromLatin1(key), std::move(value));
    return map;
}

TEST(SharedScopeValueV1Test, EveryKindDecodesToTheSameContentAndKeys) {
    for (const ScopeValueSample& sample : scopeValueSamples()) {
        SCOPED_TRACE(sample.entity);
        const SharedScopeValueV1 value = scopeValue(sample.entity, sample.content);
        EXPECT_EQ(value.content(), sample.content);
        EXPECT_EQ(value.content().keys(), sample.content.keys());
        EXPECT_EQ(value.entity(), QString::fromLatin1(sample.entity));
        EXPECT_EQ(value.portfolioId().text(), QString::fromLatin1(scopeValuePortfolio));
        const QString keyText = scopeValueTextOf(value.content().value(value.keyField()));
        EXPECT_EQ(value.key(), (CanonicalMap{{value.keyField(), keyText}}));
        EXPECT_EQ(value.entityKey(), value.entity() + u':' + keyText);
        EXPECT_EQ(
            value.identityDigest(),
            sync::contentDigest(u"scope_identity", CanonicalMap{{"entity", value.entity()},
                                                                {"identity", value.identity()}})
                .value());
        // Identity fields, unit fields and "codec_version" are exactly the content keys.
        QStringList covered = value.identityFields();
        for (const SharedScopeUnit& unit : value.units()) {
            covered += unit.fields;
        }
        covered << QStringLiteral("codec_version");
        QStringList keys = value.content().keys();
        covered.sort();
        keys.sort();
        EXPECT_EQ(covered, keys);
    }
    const SharedScopeValueV1 listing = scopeValue("properties", listingRoot());
    EXPECT_EQ(SharedPropertyRootV1::contentOf(*listing.as<domain::PropertyRecord>()),
              listingRoot());
    EXPECT_EQ(listing.as<domain::PropertyRecord>()->display_order, 0);
    EXPECT_EQ(SharedMembershipOrderV1::decode(membershipOrder())
                  ->as<SharedMembershipOrderFields>()
                  ->memberOrder,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SharedGroupMetadataV1::keyField(), QStringLiteral("property_group_id"));
    EXPECT_EQ(SharedMembershipV1::identityFields().join(u' '),
              QStringLiteral("id portfolio_id property_group_id property_id effective_from "
                             "created_at"));
    EXPECT_EQ(SharedScopeValueV1::decode(QStringLiteral("portfolios"), listingRoot()).error().code,
              QStringLiteral("unsupported_scope_entity"));
}

TEST(SharedScopeValueV1Test, DecodersHoldEachRuleOfTheirKind) {
    struct Case {
        const char* name;
        const char* entity;
        CanonicalMap content;
        bool passes;
    };
    const QString zone64 = QStringLiteral("Area/") + QString(59, u'x');
    const Case cases[] = {
        {"zone UTC", "properties", with(listingRoot(), "time_zone_id", "UTC"), true},
        {"zone Etc/UTC", "properties", with(listingRoot(), "time_zone_id", "Etc/UTC"), true},
        {"zone of three parts", "properties",
         with(listingRoot(), "time_zone_id", "America/Argentina/Buenos_Aires"), true},
        {"zone of 64 characters", "properties", with(listingRoot(), "time_zone_id", zone64), true},
        {"zone of 65 characters", "properties", with(listingRoot(), "time_zone_id", zone64 + u'x'),
         false},
        {"zone without slash", "properties", with(listingRoot(), "time_zone_id", "Europe"), false},
        {"no source key", "properties", with(listingRoot(), "source_listing_key", CanonicalValue()),
         true},
        {"source key with blank", "properties", with(listingRoot(), "source_listing_key", "air 1"),
         false},
        {"lower-case currency", "properties", with(listingRoot(), "currency_code", "eur"), false},
        {"name of 120 code points", "properties",
         with(listingRoot(), "display_name", QString(120, u'n')), true},
        {"name of 121 code points", "properties",
         with(listingRoot(), "display_name", QString(121, u'n')), false},
        {"empty name", "property_groups", with(groupRoot(), "display_name", ""), false},
        {"instant without fraction", "properties",
         with(listingRoot(), "created_at", "2024-05-01T10:00:00Z"), false},
        {"instant with offset", "property_groups",
         with(groupRoot(), "updated_at", "2024-05-01T10:00:00.000+00:00"), false},
        {"upper-case id", "properties",
         with(listingRoot(), "id", "01890A5D-AC96-774B-9CCE-B302099A8001"), false},
        {"codec 2", "property_groups", with(groupRoot(), "codec_version", "2"), false},
        {"extra key", "property_groups", with(groupRoot(), "notes", CanonicalValue()), false},
        {"missing key", "property_group_memberships",
         [] {
             CanonicalMap map = membership();
             map.remove(QStringLiteral("effective_to"));
             return map;
         }(),
         false},
        {"open membership", "property_group_memberships",
         with(membership(), "effective_to", CanonicalValue()), true},
        {"membership ending as it starts", "property_group_memberships",
         with(membership(), "effective_to", "2024-05-01T10:00:00.000Z"), false},
        {"membership ending before it starts", "property_group_memberships",
         with(membership(), "effective_to", "2024-04-01T10:00:00.000Z"), false},
        {"listing active one day", "property_lifecycle_extensions",
         with(listingMetadata(), "active_to", "2024-05-01"), true},
        {"listing active backwards", "property_lifecycle_extensions",
         with(listingMetadata(), "active_to", "2024-04-30"), false},
        {"not a calendar date", "property_lifecycle_extensions",
         with(listingMetadata(), "active_from", "2024-02-30"), false},
        {"listing notes with trailing blank", "property_lifecycle_extensions",
         with(listingMetadata(), "notes", "Quiet "), true},
        {"listing notes of 2001", "property_lifecycle_extensions",
         with(listingMetadata(), "notes", QString(2001, u'n')), false},
        {"empty nickname", "property_lifecycle_extensions", with(listingMetadata(), "nickname", ""),
         false},
        {"display order 01", "property_lifecycle_extensions",
         with(listingMetadata(), "display_order", "01"), false},
        {"version 0", "property_lifecycle_extensions", with(listingMetadata(), "version", "0"),
         false},
        {"counter as JSON number", "membership_order_extensions",
         with(membershipOrder(), "member_order", std::int64_t{1}), false},
        {"counter beyond 64 bits", "membership_order_extensions",
         with(membershipOrder(), "member_order", "9223372036854775808"), false},
        {"group notes with trailing blank", "property_group_lifecycle_extensions",
         with(groupMetadata(), "notes", "Sea side "), false},
        {"group notes with leading no-break space", "property_group_lifecycle_extensions",
         with(groupMetadata(), "notes", QStringLiteral("\u00A0Sea")), false},
        {"group notes with byte order mark", "property_group_lifecycle_extensions",
         with(groupMetadata(), "notes", QStringLiteral("Sea\uFEFF")), false},
        {"empty group notes", "property_group_lifecycle_extensions",
         with(groupMetadata(), "notes", ""), false},
        {"no group notes", "property_group_lifecycle_extensions",
         with(groupMetadata(), "notes", CanonicalValue()), true},
        {"unpaired surrogate", "property_groups",
         with(groupRoot(), "display_name", QString(QChar(0xD800))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedScopeValueV1::decode(QString::fromLatin1(c.entity), c.content);
        EXPECT_EQ(decoded.has_value(), c.passes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
        } else {
            EXPECT_EQ(decoded.error().code,
                      sharedScopeFormOf(QString::fromLatin1(c.entity))->invalidCode);
        }
    }
}

TEST(SharedScopeValueV1Test, ChangesCarryOnlyTheUnitsThatDiffer) {
    const SharedScopeValueV1 listing = scopeValue("properties", listingRoot());
    const CanonicalList all = listing.changesSince(std::nullopt).value();
    QStringList units;
    for (const CanonicalValue& change : all) {
        units << scopeValueTextOf(change.toObject()->value(QStringLiteral("unit")));
    }
    EXPECT_EQ(units.join(u' '), QStringLiteral("name time_zone archive modified_at"));
    EXPECT_EQ(
        all.front(),
        CanonicalValue(CanonicalMap{
            {"entity", "properties"},
            {"key", CanonicalMap{{"id", scopeValueListing}}},
            {"unit", "name"},
            {"action", "set"},
            {"blobs", CanonicalList{}},
            {"value", CanonicalMap{{"codec_version", "1"},
                                   {"identity", listing.identity()},
                                   {"fields", CanonicalMap{{"display_name", "Harbour loft"}}}}},
        }));

    const SharedScopeValueV1 touched =
        scopeValue("properties", with(listingRoot(), "updated_at", "2024-05-09T00:00:00.000Z"));
    const CanonicalList one = touched.changesSince(listing).value();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.front().toObject()->value(QStringLiteral("unit")), CanonicalValue("modified_at"));
    EXPECT_TRUE(listing.changesSince(listing)->isEmpty());

    const SharedScopeValueV1 recurrency =
        scopeValue("properties", with(listingRoot(), "currency_code", "USD"));
    EXPECT_EQ(recurrency.changesSince(listing).error().code,
              QStringLiteral("scope_identity_changed"));
}

TEST(SharedScopeValueV1Test, ApplyRebuildsEveryKindFromItsChanges) {
    for (const ScopeValueSample& sample : scopeValueSamples()) {
        SCOPED_TRACE(sample.entity);
        const SharedScopeValueV1 value = scopeValue(sample.entity, sample.content);
        const auto rebuilt =
            SharedScopeValueV1::apply(std::nullopt, value.changesSince(std::nullopt).value());
        ASSERT_TRUE(rebuilt.has_value());
        EXPECT_EQ(rebuilt->content(), value.content());
    }
    // With a previous state one unit is enough.
    const SharedScopeValueV1 listing = scopeValue("properties", listingRoot());
    const SharedScopeValueV1 renamed =
        scopeValue("properties", with(listingRoot(), "display_name", "Dock loft"));
    const CanonicalList rename = renamed.changesSince(listing).value();
    ASSERT_EQ(rename.size(), 1);
    EXPECT_EQ(SharedScopeValueV1::apply(listing, rename)->content(), renamed.content());
}

TEST(SharedScopeValueV1Test, ApplyRefusesEveryMalformedBatch) {
    const SharedScopeValueV1 listing = scopeValue("properties", listingRoot());
    const CanonicalList all = listing.changesSince(std::nullopt).value();
    auto changed = [&all](qsizetype index, const std::function<void(CanonicalMap&)>& edit) {
        CanonicalList changes = all;
        CanonicalMap change = *changes.at(index).toObject();
        edit(change);
        changes[index] = change;
        return changes;
    };
    auto valueEdit = [](const std::function<void(CanonicalMap&)>& edit) {
        return [edit](CanonicalMap& change) {
            CanonicalMap value = scopeValueMapOf(change.value(QStringLiteral("value")));
            edit(value);
            change.insert(QStringLiteral("value"), value);
        };
    };
    struct Case {
        const char* name;
        std::optional<SharedScopeValueV1> previous;
        CanonicalList changes;
    };
    const Case cases[] = {
        {"empty batch", listing, {}},
        {"a unit missing without previous", std::nullopt, all.mid(0, 3)},
        {"a unit twice", listing, CanonicalList{all.at(0), all.at(0)}},
        {"a delete", listing,
         changed(0,
                 [](CanonicalMap& c) {
                     c.insert(QStringLiteral("action"), "delete");
                     c.insert(QStringLiteral("value"), CanonicalValue());
                 })},
        {"blobs", listing,
         changed(0,
                 [](CanonicalMap& c) {
                     c.insert(QStringLiteral("blobs"), CanonicalList{QString(64, u'a')});
                 })},
        {"an identity field among the fields", listing,
         changed(0, valueEdit([](CanonicalMap& v) {
                     CanonicalMap fields = scopeValueMapOf(v.value(QStringLiteral("fields")));
                     fields.insert(QStringLiteral("currency_code"), "EUR");
                     v.insert(QStringLiteral("fields"), fields);
                 }))},
        {"a key naming another listing", std::nullopt,
         [&all] {
             CanonicalList changes;
             for (const CanonicalValue& change : all) {
                 CanonicalMap map = *change.toObject();
                 map.insert(QStringLiteral("key"),
                            CanonicalMap{{"id", "01890a5d-ac96-774b-9cce-b302099a8fff"}});
                 changes.append(map);
             }
             return changes;
         }()},
        {"keys that disagree", std::nullopt,
         changed(3,
                 [](CanonicalMap& c) {
                     c.insert(QStringLiteral("key"),
                              CanonicalMap{{"id", "01890a5d-ac96-774b-9cce-b302099a8fff"}});
                 })},
        {"identities that disagree", std::nullopt,
         changed(2, valueEdit([](CanonicalMap& v) {
                     CanonicalMap identity = scopeValueMapOf(v.value(QStringLiteral("identity")));
                     identity.insert(QStringLiteral("currency_code"), "USD");
                     v.insert(QStringLiteral("identity"), identity);
                 }))},
        {"another identity than the previous", listing,
         CanonicalList{scopeValue("properties", with(listingRoot(), "currency_code", "USD"))
                           .changesSince(std::nullopt)
                           ->front()}},
        {"a unit the kind lacks", listing,
         changed(0, [](CanonicalMap& c) { c.insert(QStringLiteral("unit"), "title"); })},
        {"fields of another unit", listing,
         changed(
             0, valueEdit([](CanonicalMap& v) {
                 v.insert(QStringLiteral("fields"), CanonicalMap{{"time_zone_id", "Europe/Paris"}});
             }))},
        {"codec 2", listing, changed(0, valueEdit([](CanonicalMap& v) {
                                         v.insert(QStringLiteral("codec_version"), "2");
                                     }))},
        {"content breaking a rule", listing,
         changed(0, valueEdit([](CanonicalMap& v) {
                     v.insert(QStringLiteral("fields"), CanonicalMap{{"display_name", ""}});
                 }))},
        {"another entity in the batch", std::nullopt,
         changed(1,
                 [](CanonicalMap& c) { c.insert(QStringLiteral("entity"), "property_groups"); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = SharedScopeValueV1::apply(c.previous, c.changes);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error().code, QStringLiteral("invalid_scope_revision"));
    }
}

TEST(SharedScopeValueV1Test, MutatedContentsAndBatchesAreRefusedWithTheirCodes) {
    testing::ReplicaMutator mutator({scopeValueListing, "2024-05-01", "UTC"});
    for (const ScopeValueSample& sample : scopeValueSamples()) {
        const SharedScopeValueV1 value = scopeValue(sample.entity, sample.content);
        const CanonicalList changes = value.changesSince(std::nullopt).value();
        for (int round = 0; round < 300; ++round) {
            const CanonicalValue content = mutator.mutate(sample.content);
            if (const CanonicalMap* map = content.toObject()) {
                const auto decoded =
                    SharedScopeValueV1::decode(QString::fromLatin1(sample.entity), *map);
                if (!decoded) {
                    EXPECT_EQ(decoded.error().code, QString::fromLatin1(sample.invalid));
                }
            }
            const auto applied =
                SharedScopeValueV1::apply(std::nullopt, mutator.mutateOne(changes));
            if (!applied) {
                EXPECT_EQ(applied.error().code, QStringLiteral("invalid_scope_revision"));
            }
        }
    }
}

}  // namespace
}  // namespace corvel::data
