#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/buildings/shared_building_configuration.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::PropertyGroupMembershipRecord;
using domain::PropertyGroupRecord;
using domain::PropertyRecord;
using domain::ScopeFailureKind;
using testing::scopeId;
using testing::scopeInstant;

class GroupRepositoryTest : public testing::ScopeRepositoryTest {
protected:
    domain::MembershipCommand addCommand(const PropertyGroupRecord& group, const DomainId& property,
                                         const char* at = createdText) {
        return domain::MembershipCommand(portfolio, group.id, property, scopeId(correlationText),
                                         scopeInstant(at));
    }

    void add(const PropertyGroupRecord& group, const PropertyRecord& property,
             const char* at = createdText) {
        const auto added = scopes().addMembership(addCommand(group, property.id, at));
        ASSERT_TRUE(added.isSuccess()) << added.failure().code().toStdString();
    }

    // The replacement a member editor sends after reading the group and its members.
    domain::ReplacePropertyGroupMembershipsCommand replacement(const DomainId& groupId,
                                                               const QList<DomainId>& members,
                                                               const char* at) {
        const auto group = scopes().groupById(portfolio, groupId).value();
        domain::ReplacePropertyGroupMembershipsCommand command{
            portfolio,       groupId, group.version, {}, members, scopeId(correlationText),
            scopeInstant(at)};
        const auto current = scopes().membershipsForGroup(portfolio, groupId);
        for (const PropertyGroupMembershipRecord& membership : current.value()) {
            command.expectations.append(
                {membership.id, membership.property_id, membership.version});
        }
        return command;
    }

    static QList<DomainId> propertiesOf(const QList<PropertyGroupMembershipRecord>& memberships) {
        QList<DomainId> ids;
        for (const PropertyGroupMembershipRecord& membership : memberships) {
            ids.append(membership.property_id);
        }
        return ids;
    }

    static QStringList namesOf(const QList<PropertyGroupRecord>& groups) {
        QStringList names;
        for (const PropertyGroupRecord& group : groups) {
            names << group.display_name;
        }
        return names;
    }

    struct LayoutPlan {
        const char* effectiveFrom;
        bool enabled;
        QList<DomainId> mapped;
    };

    // Appends the group's shared building with one layout per plan, oldest first.
    void saveBuilding(const PropertyGroupRecord& group, const QList<LayoutPlan>& plans) {
        domain::DomainIdGenerator ids;
        QList<domain::BuildingLayout> layouts;
        for (qsizetype i = 0; i < plans.size(); ++i) {
            QList<domain::BuildingSpace> spaces;
            QList<domain::BuildingPropertyMapping> mappings;
            for (const DomainId& property : plans[i].mapped) {
                const DomainId space = ids.next();
                spaces.append(domain::BuildingSpace(space, QStringLiteral("Unit"), 1000));
                mappings.append(domain::BuildingPropertyMapping(property, {space}));
            }
            layouts.append(
                domain::BuildingLayout::create(
                    ids.next(), static_cast<int>(i) + 1,
                    domain::LocalDate::parse(QString::fromLatin1(plans[i].effectiveFrom)).value(),
                    plans[i].enabled, 100000, domain::AreaUnit::squareMeters, spaces, mappings,
                    true)
                    .value());
        }
        // Every version keeps the earlier layouts and appends one.
        const DomainId buildingId = ids.next();
        for (qsizetype version = 1; version <= layouts.size(); ++version) {
            const auto configuration = domain::SharedBuildingConfiguration::create(
                                           buildingId, group.id, portfolio, QStringLiteral("EUR"),
                                           static_cast<int>(version), ids.next(),
                                           scopeInstant(createdText), layouts.mid(0, version))
                                           .value();
            ok(db().run(
                "INSERT INTO shared_building_versions (portfolio_id, group_id, "
                "building_id, version, operation_id, payload_json) VALUES (?, ?, ?, ?, "
                "?, ?)",
                portfolio.text(), group.id.text(), buildingId.text(), configuration.version(),
                configuration.operationId().text(), sqlite::Utf8Text{configuration.toJsonText()}));
        }
    }
};

TEST_F(GroupRepositoryTest, GroupsSortByOrderThenFoldedNameThenId) {
    const PropertyGroupRecord late = group(QStringLiteral("Alpha"), 2);
    const PropertyGroupRecord upper = group(QStringLiteral("Beach"), 0);
    const PropertyGroupRecord lower = group(QStringLiteral("beach"), 0);
    const PropertyGroupRecord first = group(QStringLiteral("Attic"), 0);
    const PropertyGroupRecord gone = group(QStringLiteral("Gone"), 1);
    archive("property_groups", gone.id);
    EXPECT_EQ(namesOf(scopes().groups(portfolio).value()),
              (QStringList{"Attic", "Beach", "beach", "Alpha"}));
    EXPECT_EQ(namesOf(scopes().groups(portfolio, true).value()),
              (QStringList{"Attic", "Beach", "beach", "Gone", "Alpha"}));
    EXPECT_EQ(scopes().groupById(portfolio, gone.id).value().display_name, QStringLiteral("Gone"));
    (void)late;
    (void)upper;
    (void)lower;
    (void)first;

    ok(db().run("DELETE FROM property_group_lifecycle_extensions WHERE property_group_id = ?",
                first.id.text()));
    for (const auto& failure : {scopes().groups(portfolio).failure(),
                                scopes().groupById(portfolio, first.id).failure()}) {
        EXPECT_EQ(failure.kind(), ScopeFailureKind::persistence);
        EXPECT_EQ(failure.code(), QStringLiteral("db_metadata_invalid"));
    }
    EXPECT_EQ(scopes()
                  .groupById(portfolio, scopeId("01890a5d-ac96-774b-bcce-b302099a8eee"))
                  .failure()
                  .code(),
              QStringLiteral("group_not_found"));
}

TEST_F(GroupRepositoryTest, GroupEditsNameTheirVersion) {
    const auto blankNotes = scopes().createGroup(domain::CreatePropertyGroupCommand{
        portfolio, QStringLiteral(" Coast "), QStringLiteral("   "), 0, scopeId(correlationText),
        scopeInstant(createdText)});
    ASSERT_TRUE(blankNotes.isSuccess());
    EXPECT_EQ(blankNotes.value().display_name, QStringLiteral("Coast"));
    EXPECT_EQ(query("SELECT notes, display_order, version FROM "
                    "property_group_lifecycle_extensions"),
              QStringList{"NULL|0|1"});
    for (const auto& [notes, order] :
         {std::pair{QString(2001, u'n'), 0}, std::pair{QString(), -1}}) {
        const auto refused = scopes().createGroup(domain::CreatePropertyGroupCommand{
            portfolio, QStringLiteral("Other"), notes, order, scopeId(correlationText),
            scopeInstant(createdText)});
        EXPECT_EQ(refused.failure().code(), QStringLiteral("group_input_invalid"));
    }

    const auto update = [&](int expected, const char* at) {
        return scopes().updateGroup(domain::UpdatePropertyGroupCommand{
            portfolio, blankNotes.value().id, QStringLiteral("Coastline"),
            QStringLiteral(" North shore "), 3, expected, scopeId(correlationText),
            scopeInstant(at)});
    };
    const auto updated = update(1, "2025-04-02T00:00:00.000Z");
    ASSERT_TRUE(updated.isSuccess());
    EXPECT_EQ(updated.value().version, 2);
    EXPECT_EQ(updated.value().notes, QStringLiteral("North shore"));
    EXPECT_EQ(updated.value().display_order, 3);
    EXPECT_EQ(updated.value().updated_at, scopeInstant("2025-04-02T00:00:00.000Z"));
    EXPECT_EQ(update(1, "2025-04-03T00:00:00.000Z").failure().code(),
              QStringLiteral("stale_edit_reload_required"));
    archive("property_groups", blankNotes.value().id);
    const auto archived = update(2, "2025-04-03T00:00:00.000Z");
    EXPECT_EQ(archived.failure().kind(), ScopeFailureKind::archived);
    EXPECT_EQ(archived.failure().code(), QStringLiteral("group_archived"));
    EXPECT_EQ(query("SELECT action_kind, metadata_json FROM audit_events WHERE entity_type = "
                    "'property_group' ORDER BY rowid"),
              (QStringList{"groupCreated|{\"operation\":\"group_create\"}",
                           "scopeChanged|{\"operation\":\"group_update\"}"}));
}

TEST_F(GroupRepositoryTest, ReorderNamesEveryGroupArchivedOnesIncluded) {
    const PropertyGroupRecord a = group(QStringLiteral("A"), 5);
    const PropertyGroupRecord b = group(QStringLiteral("B"), 5);
    const PropertyGroupRecord c = group(QStringLiteral("C"), 5);
    archive("property_groups", c.id);
    const auto reorder = [&](const QList<domain::PropertyGroupOrderEntry>& entries) {
        return scopes().reorderGroups(
            domain::ReorderPropertyGroupsCommand{portfolio, entries, scopeId(correlationText),
                                                 scopeInstant("2025-04-02T00:00:00.000Z")});
    };
    const QString before = dump();
    struct Case {
        const char* name;
        QList<domain::PropertyGroupOrderEntry> entries;
        const char* code;
    };
    const Case cases[] = {
        {"active only", {{b.id, 1}, {a.id, 1}}, "group_reorder_set_invalid"},
        {"repeated", {{b.id, 1}, {a.id, 1}, {b.id, 1}}, "group_reorder_set_invalid"},
        {"version 0", {{b.id, 1}, {a.id, 0}, {c.id, 1}}, "group_reorder_set_invalid"},
        {"one stale", {{b.id, 1}, {a.id, 1}, {c.id, 2}}, "stale_edit_reload_required"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(reorder(item.entries).failure().code(), QString::fromLatin1(item.code))
            << item.name;
    }
    EXPECT_EQ(dump(), before);

    const auto reordered = reorder({{c.id, 1}, {b.id, 1}, {a.id, 1}});
    ASSERT_TRUE(reordered.isSuccess());
    EXPECT_EQ(namesOf(reordered.value()), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(query("SELECT g.display_name, e.display_order, e.version, g.updated_at FROM "
                    "property_groups g JOIN property_group_lifecycle_extensions e ON "
                    "e.property_group_id = g.id ORDER BY g.display_name"),
              (QStringList{"A|2|2|2025-04-02T00:00:00.000Z", "B|1|2|2025-04-02T00:00:00.000Z",
                           "C|0|2|2025-04-02T00:00:00.000Z"}));
    EXPECT_EQ(query("SELECT count(*) FROM audit_events WHERE metadata_json = "
                    "'{\"operation\":\"group_reorder\"}'"),
              QStringList{"3"});
}

TEST_F(GroupRepositoryTest, AddingAMemberPutsItLastAndRaisesTheGroupVersion) {
    const PropertyGroupRecord coast = group(QStringLiteral("Coast"));
    QList<PropertyRecord> members;
    for (const char* name : {"One", "Two", "Three", "Four"}) {
        members.append(listing(QLatin1String(name)));
    }
    for (qsizetype i = 0; i < 3; ++i) {
        add(coast, members[i]);
    }
    const auto fourth =
        scopes().addMembership(addCommand(coast, members[3].id, "2025-04-02T00:00:00.000Z"));
    ASSERT_TRUE(fourth.isSuccess());
    EXPECT_EQ(fourth.value().member_order, 3);
    EXPECT_EQ(fourth.value().version, 1);
    EXPECT_EQ(scopes().groupById(portfolio, coast.id).value().version, 5);

    const auto again = scopes().addMembership(addCommand(coast, members[3].id));
    EXPECT_EQ(again.failure().kind(), ScopeFailureKind::conflict);
    EXPECT_EQ(again.failure().code(), QStringLiteral("membership_already_current"));

    const PropertyRecord archived = listing(QStringLiteral("Archived"));
    archive("properties", archived.id);
    const auto refusedArchived = scopes().addMembership(addCommand(coast, archived.id));
    EXPECT_EQ(refusedArchived.failure().kind(), ScopeFailureKind::archived);
    EXPECT_EQ(refusedArchived.failure().code(), QStringLiteral("membership_target_archived"));
    const auto refusedMissing =
        scopes().addMembership(addCommand(coast, scopeId("01890a5d-ac96-774b-bcce-b302099a8eee")));
    EXPECT_EQ(refusedMissing.failure().kind(), ScopeFailureKind::portfolioMismatch);
    EXPECT_EQ(refusedMissing.failure().code(), QStringLiteral("membership_target_mismatch"));
    EXPECT_EQ(query("SELECT count(*) FROM audit_events WHERE action_kind = 'membershipAdded' AND "
                    "entity_type = 'property_group_membership'"),
              QStringList{"4"});
}

TEST_F(GroupRepositoryTest, ReplacingEndsAndStartsMembershipsAtTheSameInstant) {
    const PropertyGroupRecord coast = group(QStringLiteral("Coast"));
    const PropertyRecord a = listing(QStringLiteral("A"));
    const PropertyRecord b = listing(QStringLiteral("B"));
    const PropertyRecord c = listing(QStringLiteral("C"));
    add(coast, a);
    add(coast, b);
    const char* t = "2025-05-01T12:00:00.000Z";
    const auto replaced = scopes().replaceMemberships(replacement(coast.id, {b.id, c.id}, t));
    ASSERT_TRUE(replaced.isSuccess()) << replaced.failure().code().toStdString();
    EXPECT_EQ(propertiesOf(replaced.value().memberships), (QList<DomainId>{b.id, c.id}));
    EXPECT_EQ(replaced.value().group.version, 4);
    EXPECT_EQ(replaced.value().memberships[0].member_order, 0);
    EXPECT_EQ(replaced.value().memberships[0].version, 2);
    EXPECT_EQ(replaced.value().memberships[1].effective_from, scopeInstant(t));

    EXPECT_EQ(query("SELECT p.display_name, m.effective_from, m.effective_to, e.member_order, "
                    "e.version FROM property_group_memberships m JOIN properties p ON p.id = "
                    "m.property_id JOIN membership_order_extensions e ON e.membership_id = m.id "
                    "ORDER BY p.display_name"),
              (QStringList{"A|2025-04-01T09:00:00.000Z|2025-05-01T12:00:00.000Z|0|2",
                           "B|2025-04-01T09:00:00.000Z|NULL|0|2",
                           "C|2025-05-01T12:00:00.000Z|NULL|1|1"}));
    const auto asOfT = scopes().membershipsForGroup(portfolio, coast.id, scopeInstant(t));
    EXPECT_EQ(propertiesOf(asOfT.value()), (QList<DomainId>{b.id, c.id}));
    const auto before = scopes().membershipsForGroup(portfolio, coast.id,
                                                     scopeInstant("2025-05-01T11:59:59.999999Z"));
    EXPECT_EQ(propertiesOf(before.value()), (QList<DomainId>{a.id, b.id}));
    EXPECT_EQ(query("SELECT action_kind, entity_type, metadata_json FROM audit_events ORDER BY "
                    "rowid DESC LIMIT 1"),
              QStringList{"scopeChanged|property_group|{\"operation\":\"membership_replace\"}"});

    // Another order of the same members moves orders and versions only.
    const auto swapped = scopes().replaceMemberships(
        replacement(coast.id, {c.id, b.id}, "2025-05-02T00:00:00.000Z"));
    ASSERT_TRUE(swapped.isSuccess());
    EXPECT_EQ(query("SELECT count(*), count(effective_to) FROM property_group_memberships"),
              QStringList{"3|1"});
    EXPECT_EQ(propertiesOf(scopes().membershipsForGroup(portfolio, coast.id).value()),
              (QList<DomainId>{c.id, b.id}));

    // An empty list ends every current membership.
    ASSERT_TRUE(scopes()
                    .replaceMemberships(replacement(coast.id, {}, "2025-05-03T00:00:00.000Z"))
                    .isSuccess());
    EXPECT_TRUE(scopes().membershipsForGroup(portfolio, coast.id).value().isEmpty());
}

TEST_F(GroupRepositoryTest, InstantsOfMixedPrecisionCompareByTime) {
    const PropertyGroupRecord coast = group(QStringLiteral("Coast"));
    const PropertyRecord a = listing(QStringLiteral("A"));
    add(coast, a, "2025-05-01T10:00:00.123Z");
    const auto inForce = scopes().membershipsForGroup(portfolio, coast.id,
                                                      scopeInstant("2025-05-01T10:00:00.123456Z"));
    EXPECT_EQ(propertiesOf(inForce.value()), QList<DomainId>{a.id});
    const auto early = scopes().membershipsForGroup(portfolio, coast.id,
                                                    scopeInstant("2025-05-01T10:00:00.122999Z"));
    EXPECT_TRUE(early.value().isEmpty());

    // Removing it at its own start instant would make an empty period.
    const QString before = dump();
    const auto atStart =
        scopes().replaceMemberships(replacement(coast.id, {}, "2025-05-01T10:00:00.123Z"));
    EXPECT_EQ(atStart.failure().kind(), ScopeFailureKind::invalidInput);
    EXPECT_EQ(atStart.failure().code(), QStringLiteral("membership_interval_invalid"));
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(scopes()
                    .replaceMemberships(replacement(coast.id, {}, "2025-05-01T10:00:00.124Z"))
                    .isSuccess());
}

TEST_F(GroupRepositoryTest, ReplacementRefusals) {
    const PropertyGroupRecord coast = group(QStringLiteral("Coast"));
    const PropertyRecord a = listing(QStringLiteral("A"));
    const PropertyRecord b = listing(QStringLiteral("B"));
    const PropertyRecord archived = listing(QStringLiteral("Archived"));
    add(coast, a);
    const char* t = "2025-05-01T00:00:00.000Z";
    const auto base = replacement(coast.id, {a.id, b.id}, t);

    auto duplicate = base;
    duplicate.propertyIds = {a.id, a.id};
    duplicate.expectedGroupVersion = 0;
    auto zeroVersion = base;
    zeroVersion.expectations[0].version = 0;
    auto repeatedExpectation = base;
    repeatedExpectation.expectations.append(base.expectations[0]);
    auto staleGroup = base;
    staleGroup.expectedGroupVersion = 1;
    auto missedMember = base;
    missedMember.expectations.clear();
    auto wrongProperty = base;
    wrongProperty.expectations[0].propertyId = b.id;
    auto archivedTarget = base;
    archivedTarget.propertyIds = {a.id, archived.id};
    auto foreignTarget = base;
    foreignTarget.propertyIds = {scopeId("01890a5d-ac96-774b-bcce-b302099a8eee")};
    auto missingGroup = base;
    missingGroup.groupId = scopeId("01890a5d-ac96-774b-bcce-b302099a8eef");

    struct Case {
        const char* name;
        domain::ReplacePropertyGroupMembershipsCommand command;
        ScopeFailureKind kind;
        const char* code;
    };
    archive("properties", archived.id);
    const Case cases[] = {
        {"repeated listing", duplicate, ScopeFailureKind::invalidInput,
         "membership_target_duplicate"},
        {"version 0", zeroVersion, ScopeFailureKind::invalidInput, "membership_snapshot_invalid"},
        {"repeated expectation", repeatedExpectation, ScopeFailureKind::invalidInput,
         "membership_snapshot_invalid"},
        {"stale group", staleGroup, ScopeFailureKind::conflict, "stale_edit_reload_required"},
        {"missed member", missedMember, ScopeFailureKind::conflict, "stale_edit_reload_required"},
        {"other property", wrongProperty, ScopeFailureKind::conflict, "stale_edit_reload_required"},
        {"archived listing", archivedTarget, ScopeFailureKind::archived,
         "membership_target_archived"},
        {"unknown listing", foreignTarget, ScopeFailureKind::portfolioMismatch,
         "membership_target_mismatch"},
        {"unknown group", missingGroup, ScopeFailureKind::portfolioMismatch,
         "membership_target_mismatch"},
    };
    const QString before = dump();
    for (const Case& item : cases) {
        const auto replaced = scopes().replaceMemberships(item.command);
        ASSERT_TRUE(replaced.isRejected()) << item.name;
        EXPECT_EQ(replaced.failure().kind(), item.kind) << item.name;
        EXPECT_EQ(replaced.failure().code(), QString::fromLatin1(item.code)) << item.name;
    }
    EXPECT_EQ(dump(), before);

    // Of two editors that read the same state, only the first commits.
    ASSERT_TRUE(scopes().replaceMemberships(base).isSuccess());
    EXPECT_EQ(scopes().replaceMemberships(base).failure().code(),
              QStringLiteral("stale_edit_reload_required"));
}

TEST_F(GroupRepositoryTest, AMemberMappedByABuildingLayoutInForceCannotLeave) {
    const PropertyRecord a = listing(QStringLiteral("A"));
    const PropertyRecord b = listing(QStringLiteral("B"));
    const char* change = "2025-06-01T12:00:00.000Z";
    struct Case {
        const char* name;
        QList<LayoutPlan> layouts;
        bool blocked;
    };
    const Case cases[] = {
        {"only layout maps it", {{"0001-01-01", true, {a.id, b.id}}}, true},
        {"disabled layout maps it", {{"0001-01-01", false, {a.id, b.id}}}, false},
        {"successor from the change date drops it",
         {{"0001-01-01", true, {a.id, b.id}}, {"2025-06-01", true, {b.id}}},
         false},
        {"successor after the change date drops it",
         {{"0001-01-01", true, {a.id, b.id}}, {"2025-06-02", true, {b.id}}},
         true},
        {"a future layout maps it",
         {{"0001-01-01", true, {b.id}}, {"2025-07-01", true, {a.id, b.id}}},
         true},
    };
    int index = 0;
    for (const Case& item : cases) {
        const PropertyGroupRecord building = group(QStringLiteral("House %1").arg(++index));
        add(building, a);
        add(building, b);
        saveBuilding(building, item.layouts);
        const QString before = dump();
        const auto replaced = scopes().replaceMemberships(replacement(building.id, {b.id}, change));
        if (item.blocked) {
            ASSERT_TRUE(replaced.isRejected()) << item.name;
            EXPECT_EQ(replaced.failure().kind(), ScopeFailureKind::invalidInput) << item.name;
            EXPECT_EQ(replaced.failure().code(), QStringLiteral("building_mapping_change_required"))
                << item.name;
            EXPECT_EQ(dump(), before) << item.name;
        } else {
            EXPECT_TRUE(replaced.isSuccess()) << item.name;
        }
    }
}

TEST_F(GroupRepositoryTest, BuildingReadGivesTheNewestVersionOrNone) {
    const PropertyGroupRecord house = group(QStringLiteral("House"));
    const PropertyRecord a = listing(QStringLiteral("A"));
    EXPECT_FALSE(scopes().buildingForGroup(portfolio, house.id).value().has_value());
    saveBuilding(house, {{"0001-01-01", true, {a.id}}});
    const auto read = scopes().buildingForGroup(portfolio, house.id);
    ASSERT_TRUE(read.isSuccess());
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(read.value()->version(), 1);
    EXPECT_EQ(read.value()->layouts().first().mappings().first().propertyId(), a.id);

    // A payload that no longer decodes (the table's own checks still pass).
    ok(db().exec("DROP TRIGGER shared_building_update_forbidden"));
    ok(
        db().run("UPDATE shared_building_versions SET payload_json = json_set(payload_json, "
                 "'$.currency', 'eur')"));
    const auto broken = scopes().buildingForGroup(portfolio, house.id);
    ASSERT_TRUE(broken.isRejected());
    EXPECT_EQ(broken.failure().kind(), ScopeFailureKind::persistence);
    EXPECT_EQ(broken.failure().code(), QStringLiteral("building_read_failed"));
    EXPECT_TRUE(broken.failure().retryable());
}

}  // namespace
}  // namespace corvel::data
