#include "corvel_data/replica/shared_scope_snapshot_v1.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const snapshotPortfolio = "01890a5d-ac96-774b-9cce-b302099a8100";

QString snapshotId(int number) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8%1")
        .arg(number, 3, 10, QLatin1Char('0'));
}

DomainId snapshotPortfolioId() {
    return DomainId::parse(QString::fromLatin1(snapshotPortfolio)).value();
}

SharedScopeValueV1 snapshotListing(int id, CanonicalValue sourceKey = CanonicalValue()) {
    return SharedScopeValueV1::decode(
               SharedScopeKind::propertyRoot,
               CanonicalMap{{"codec_version", "1"},
                            {"id", snapshotId(id)},
                            {"portfolio_id", snapshotPortfolio},
                            {"display_name", QStringLiteral("Listing %1").arg(id)},
                            {"currency_code", "EUR"},
                            {"time_zone_id", "UTC"},
                            {"source_listing_key", std::move(sourceKey)},
                            {"created_at", "2024-01-01T00:00:00.000Z"},
                            {"updated_at", "2024-01-01T00:00:00.000Z"},
                            {"archived_at", CanonicalValue()}})
        .value();
}

SharedScopeValueV1 snapshotGroup(int id, const char* portfolio = snapshotPortfolio) {
    return SharedScopeValueV1::decode(SharedScopeKind::groupRoot,
                                      CanonicalMap{{"codec_version", "1"},
                                                   {"id", snapshotId(id)},
                                                   {"portfolio_id", portfolio},
                                                   {"display_name", "Group"},
                                                   {"created_at", "2024-01-01T00:00:00.000Z"},
                                                   {"updated_at", "2024-01-01T00:00:00.000Z"},
                                                   {"archived_at", CanonicalValue()}})
        .value();
}

SharedScopeValueV1 snapshotMembership(int id, int group, int listing, const char* from,
                                      CanonicalValue to) {
    return SharedScopeValueV1::decode(SharedScopeKind::membership,
                                      CanonicalMap{{"codec_version", "1"},
                                                   {"id", snapshotId(id)},
                                                   {"portfolio_id", snapshotPortfolio},
                                                   {"property_group_id", snapshotId(group)},
                                                   {"property_id", snapshotId(listing)},
                                                   {"effective_from", from},
                                                   {"effective_to", std::move(to)},
                                                   {"created_at", "2024-01-01T00:00:00.000Z"}})
        .value();
}

SharedScopeValueV1 snapshotGroupMetadata(int group) {
    return SharedScopeValueV1::decode(SharedScopeKind::groupMetadata,
                                      CanonicalMap{{"codec_version", "1"},
                                                   {"property_group_id", snapshotId(group)},
                                                   {"portfolio_id", snapshotPortfolio},
                                                   {"display_order", "0"},
                                                   {"version", "1"},
                                                   {"updated_at", "2024-01-01T00:00:00.000Z"},
                                                   {"notes", CanonicalValue()}})
        .value();
}

SharedScopeValueV1 snapshotListingMetadata(int listing) {
    return SharedScopeValueV1::decode(SharedScopeKind::propertyMetadata,
                                      CanonicalMap{{"codec_version", "1"},
                                                   {"property_id", snapshotId(listing)},
                                                   {"portfolio_id", snapshotPortfolio},
                                                   {"nickname", CanonicalValue()},
                                                   {"partial_location", CanonicalValue()},
                                                   {"active_from", CanonicalValue()},
                                                   {"active_to", CanonicalValue()},
                                                   {"notes", CanonicalValue()},
                                                   {"display_order", "0"},
                                                   {"version", "1"},
                                                   {"updated_at", "2024-01-01T00:00:00.000Z"}})
        .value();
}

SharedScopeValueV1 snapshotOrder(int membership) {
    return SharedScopeValueV1::decode(SharedScopeKind::membershipOrder,
                                      CanonicalMap{{"codec_version", "1"},
                                                   {"membership_id", snapshotId(membership)},
                                                   {"portfolio_id", snapshotPortfolio},
                                                   {"member_order", "0"},
                                                   {"version", "1"},
                                                   {"updated_at", "2024-01-01T00:00:00.000Z"}})
        .value();
}

std::expected<SharedScopeSnapshotV1, sync::SyncFailure> snapshotOf(
    QList<SharedScopeValueV1> values) {
    return SharedScopeSnapshotV1::create(snapshotPortfolioId(), std::move(values));
}

// Two listings, two groups (the second with metadata and no memberships), a closed and an open
// membership of listing 1 in group 10, and the extension rows.
QList<SharedScopeValueV1> snapshotWorld() {
    return {snapshotListing(1, "air:1"),
            snapshotListing(2),
            snapshotGroup(10),
            snapshotGroup(11),
            snapshotGroupMetadata(11),
            snapshotListingMetadata(2),
            snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.000Z", "2024-02-01T00:00:00.000Z"),
            snapshotMembership(21, 10, 1, "2024-02-01T00:00:00.000Z", CanonicalValue()),
            snapshotOrder(21)};
}

QList<SharedScopeValueV1> without(QList<SharedScopeValueV1> values,
                                  const std::function<bool(const SharedScopeValueV1&)>& drop) {
    values.removeIf(drop);
    return values;
}

bool snapshotIsKey(const SharedScopeValueV1& value, const char* entity, int id) {
    return value.entityKey() == QLatin1String(entity) + u':' + snapshotId(id);
}

TEST(SharedScopeSnapshotV1Test, SnapshotsAreSortedAndDigestedAlikeInAnyOrder) {
    const auto empty = snapshotOf({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->digest(), sync::contentDigest(u"scope_snapshot",
                                                   CanonicalMap{{"portfolio_id", snapshotPortfolio},
                                                                {"values", CanonicalList{}}})
                                   .value());

    QList<SharedScopeValueV1> values = snapshotWorld();
    const auto forward = snapshotOf(values);
    std::reverse(values.begin(), values.end());
    const auto backward = snapshotOf(values);
    ASSERT_TRUE(forward.has_value());
    ASSERT_TRUE(backward.has_value());
    EXPECT_EQ(forward->digest(), backward->digest());
    QStringList keys;
    for (const SharedScopeValueV1& value : forward->values()) {
        keys << value.entityKey();
    }
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    EXPECT_NE(forward->find(QStringLiteral("property_groups:") + snapshotId(11)), nullptr);
    EXPECT_TRUE(forward->changesSince(*backward)->isEmpty());
}

TEST(SharedScopeSnapshotV1Test, ConstructionRefusesInconsistentValues) {
    struct Case {
        const char* name;
        QList<SharedScopeValueV1> values;
        const char* failure;
    };
    const Case cases[] = {
        {"a value of another portfolio",
         QList{snapshotGroup(10, "01890a5d-ac96-774b-9cce-b302099a81ff")}, "wrong_scope_portfolio"},
        {"the same key twice", QList{snapshotGroup(10), snapshotGroup(10)},
         "duplicate_scope_identity"},
        {"an order without its membership",
         without(snapshotWorld(),
                 [](const auto& v) { return snapshotIsKey(v, "property_group_memberships", 21); }),
         "missing_membership_order_parent"},
        {"group metadata without its group",
         without(snapshotWorld(),
                 [](const auto& v) { return snapshotIsKey(v, "property_groups", 11); }),
         "missing_group_metadata_parent"},
        {"listing metadata without its listing",
         without(snapshotWorld(), [](const auto& v) { return snapshotIsKey(v, "properties", 2); }),
         "missing_property_metadata_parent"},
        {"a membership without its group",
         QList{snapshotListing(1),
               snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.000Z", CanonicalValue())},
         "missing_membership_parent"},
        {"a membership without its listing",
         QList{snapshotGroup(10),
               snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.000Z", CanonicalValue())},
         "missing_membership_parent"},
        {"two listings of one source",
         QList{snapshotListing(1, "air:1"), snapshotListing(2, "air:1")},
         "duplicate_source_listing"},
        {"a second open membership",
         QList{snapshotListing(1), snapshotGroup(10),
               snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.000Z", CanonicalValue()),
               snapshotMembership(21, 10, 1, "2024-03-01T00:00:00.000Z", CanonicalValue())},
         "overlapping_membership_history"},
        {"an overlap",
         QList{
             snapshotListing(1), snapshotGroup(10),
             snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.000Z", "2024-02-01T00:00:00.001Z"),
             snapshotMembership(21, 10, 1, "2024-02-01T00:00:00.000Z", CanonicalValue())},
         "overlapping_membership_history"},
        // ".100Z" sorts after ".100001Z" as text but starts before it.
        {"an overlap that text order hides",
         QList{
             snapshotListing(1), snapshotGroup(10),
             snapshotMembership(20, 10, 1, "2024-01-01T00:00:00.100001Z",
                                "2024-01-01T00:00:01.000Z"),
             snapshotMembership(21, 10, 1, "2024-01-01T00:00:00.100Z", "2024-01-01T00:00:00.500Z")},
         "overlapping_membership_history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = snapshotOf(c.values);
        ASSERT_FALSE(snapshot.has_value());
        EXPECT_EQ(snapshot.error().code, QString::fromLatin1(c.failure));
    }
    // Memberships of one pair meeting at an instant are a valid history in either order, and
    // the same listing may sit in another group meanwhile.
    QList<SharedScopeValueV1> history = snapshotWorld();
    history << snapshotMembership(22, 11, 1, "2024-01-15T00:00:00.000Z", CanonicalValue());
    EXPECT_TRUE(snapshotOf(history).has_value());
    std::reverse(history.begin(), history.end());
    EXPECT_TRUE(snapshotOf(history).has_value());
}

TEST(SharedScopeSnapshotV1Test, OnlyUnreferencedGroupsAndTheirMetadataMayDisappear) {
    const SharedScopeSnapshotV1 before = snapshotOf(snapshotWorld()).value();

    const SharedScopeSnapshotV1 groupGone =
        snapshotOf(without(snapshotWorld(), [](const auto& v) {
            return snapshotIsKey(v, "property_groups", 11) ||
                   snapshotIsKey(v, "property_group_lifecycle_extensions", 11);
        })).value();
    const auto removals = groupGone.groupRemovalsSince(before).value();
    ASSERT_EQ(removals.size(), 2);
    const CanonicalList changes = groupGone.changesSince(before).value();
    ASSERT_EQ(changes.size(), 4);
    const GroupScopeRemovalV1& metadata = removals.front();
    EXPECT_EQ(metadata.removed().entity(), QStringLiteral("property_group_lifecycle_extensions"));
    const CanonicalMap original{
        {"entity", "property_group_lifecycle_extensions"},
        {"key", CanonicalMap{{"property_group_id", snapshotId(11)}}},
        {"unit", "record"},
        {"action", "set"},
        {"value", snapshotGroupMetadata(11).content()},
        {"blobs", CanonicalList{}},
    };
    EXPECT_EQ(metadata.original(), original);
    CanonicalMap deletion = original;
    deletion.insert(QStringLiteral("action"), "delete");
    deletion.insert(QStringLiteral("value"), CanonicalValue());
    CanonicalMap removal = original;
    removal.insert(QStringLiteral("unit"), "removal");
    removal.insert(QStringLiteral("value"),
                   CanonicalMap{{"codec_version", "1"}, {"previous", original}});
    EXPECT_EQ(changes.at(0), CanonicalValue(deletion));
    EXPECT_EQ(changes.at(1), CanonicalValue(removal));
    EXPECT_EQ(changes.at(2).toObject()->value(QStringLiteral("entity")),
              CanonicalValue("property_groups"));
    EXPECT_EQ(changes.at(3).toObject()->value(QStringLiteral("unit")), CanonicalValue("removal"));

    struct Case {
        const char* name;
        std::function<bool(const SharedScopeValueV1&)> drop;
    };
    const Case refused[] = {
        {"a group with only closed memberships left",
         [](const auto& v) {
             return snapshotIsKey(v, "property_groups", 10) ||
                    v.kind() == SharedScopeKind::membership ||
                    v.kind() == SharedScopeKind::membershipOrder;
         }},
        {"group metadata while the group stays",
         [](const auto& v) { return snapshotIsKey(v, "property_group_lifecycle_extensions", 11); }},
        {"listing metadata",
         [](const auto& v) { return snapshotIsKey(v, "property_lifecycle_extensions", 2); }},
        {"a membership order",
         [](const auto& v) { return snapshotIsKey(v, "membership_order_extensions", 21); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const SharedScopeSnapshotV1 after = snapshotOf(without(snapshotWorld(), c.drop)).value();
        EXPECT_EQ(after.groupRemovalsSince(before).error().code,
                  QStringLiteral("scope_removal_requires_tombstone"));
        EXPECT_EQ(after.changesSince(before).error().code,
                  QStringLiteral("scope_removal_requires_tombstone"));
    }

    const SharedScopeSnapshotV1 elsewhere =
        SharedScopeSnapshotV1::create(DomainId::parse(snapshotId(999)).value(), {}).value();
    EXPECT_EQ(elsewhere.changesSince(before).error().code, QStringLiteral("wrong_scope_portfolio"));

    // A new listing travels as its four units; a listing whose identity changed fails.
    QList<SharedScopeValueV1> grown = snapshotWorld();
    grown << snapshotListing(3);
    EXPECT_EQ(snapshotOf(grown)->changesSince(before)->size(), 4);
    QList<SharedScopeValueV1> rekeyed =
        without(snapshotWorld(), [](const auto& v) { return snapshotIsKey(v, "properties", 1); });
    rekeyed << snapshotListing(1, "air:9");
    EXPECT_EQ(snapshotOf(rekeyed)->changesSince(before).error().code,
              QStringLiteral("scope_identity_changed"));
}

class SharedScopeSnapshotV1CaptureTest : public testing::ScopeRepositoryTest {};

TEST_F(SharedScopeSnapshotV1CaptureTest, CaptureReadsEveryScopeRowOfThePortfolio) {
    const domain::PropertyRecord first = listing(QStringLiteral("First"));
    const domain::PropertyRecord second = listing(QStringLiteral("Second"));
    const domain::PropertyGroupRecord building = group(QStringLiteral("Building"), 3);
    ok(
        db().run("INSERT INTO property_group_memberships (id, portfolio_id, property_group_id, "
                 "property_id, effective_from, effective_to, created_at) VALUES (?, ?, ?, ?, "
                 "'2025-04-01T09:00:00.000Z', NULL, '2025-04-01T09:00:00.000Z')",
                 snapshotId(50), portfolio.text(), building.id.text(), first.id.text()));
    ok(
        db().run("INSERT INTO membership_order_extensions (membership_id, portfolio_id, "
                 "member_order, version, updated_at) VALUES (?, ?, 4, 2, "
                 "'2025-04-01T09:00:00.000Z')",
                 snapshotId(50), portfolio.text()));

    const SharedScopeSnapshotV1 captured = SharedScopeSnapshotV1::capture(*gateway, portfolio);
    EXPECT_EQ(captured.portfolioId(), portfolio);
    QStringList kinds;
    for (const SharedScopeValueV1& value : captured.values()) {
        kinds << value.entity();
    }
    EXPECT_EQ(kinds.count(QStringLiteral("properties")), 2);
    EXPECT_EQ(kinds.count(QStringLiteral("property_groups")), 1);
    EXPECT_EQ(kinds.count(QStringLiteral("property_group_memberships")), 1);
    EXPECT_EQ(kinds.count(QStringLiteral("property_group_lifecycle_extensions")), 1);
    const SharedScopeValueV1* order =
        captured.find(QStringLiteral("membership_order_extensions:") + snapshotId(50));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->content().value(QStringLiteral("member_order")), CanonicalValue("4"));
    EXPECT_EQ(order->content().value(QStringLiteral("version")), CanonicalValue("2"));
    const SharedScopeValueV1* groupMetadata =
        captured.find(QStringLiteral("property_group_lifecycle_extensions:") + building.id.text());
    ASSERT_NE(groupMetadata, nullptr);
    EXPECT_EQ(groupMetadata->content().value(QStringLiteral("display_order")), CanonicalValue("3"));
    const SharedScopeValueV1* root =
        captured.find(QStringLiteral("properties:") + second.id.text());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->content(), SharedScopeValueV1::contentOf(domain::PropertyRecord{
                                   .id = second.id,
                                   .portfolio_id = second.portfolio_id,
                                   .display_name = second.display_name,
                                   .currency_code = second.currency_code,
                                   .time_zone_id = second.time_zone_id,
                                   .created_at = second.created_at,
                                   .updated_at = second.updated_at,
                               }));
    // Capturing again gives the same digest; another portfolio's capture is empty.
    EXPECT_EQ(SharedScopeSnapshotV1::capture(*gateway, portfolio).digest(), captured.digest());
    EXPECT_TRUE(SharedScopeSnapshotV1::capture(*gateway, snapshotPortfolioId()).values().isEmpty());

    // Rows that are not in canonical form make the capture fail, not guess.
    struct Case {
        const char* name;
        const char* sql;
        QString failure;
    };
    const Case cases[] = {
        {"an instant without fraction",
         "UPDATE properties SET created_at='2025-04-01T09:00:00Z' WHERE display_name='First'",
         QString()},
        {"an upper-case id", "UPDATE properties SET id=upper(id) WHERE display_name='First'",
         QStringLiteral("Invalid canonical UUIDv7 domain ID.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto savepoint = db().savepoint().value();
        ok(db().exec("PRAGMA ignore_check_constraints = 1"));
        ok(db().exec("PRAGMA defer_foreign_keys = ON"));
        ok(db().exec(c.sql));
        try {
            SharedScopeSnapshotV1::capture(*gateway, portfolio);
            ADD_FAILURE() << "a non-canonical row was captured";
        } catch (const sync::ProtocolFormatError& error) {
            EXPECT_EQ(error.code, c.failure);
        }
        ok(savepoint.rollback());
        ok(db().exec("PRAGMA ignore_check_constraints = 0"));
    }
    // The schema trims only spaces; a leading no-break space is still white space.
    ok(db().run("UPDATE property_group_lifecycle_extensions SET notes=?",
                QStringLiteral("\u00A0padded")));
    try {
        SharedScopeSnapshotV1::capture(*gateway, portfolio);
        ADD_FAILURE() << "padded group notes were captured";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("invalid_group_metadata"));
    }
}

}  // namespace
}  // namespace corvel::data
