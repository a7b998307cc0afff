#include "corvel_workflows/property_groups/property_group_lifecycle_service.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/lifecycle/sql_lifecycle_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/management_scope/membership_command.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using data::testing::scopeId;
using data::testing::scopeInstant;
using domain::DomainId;

constexpr char groupServiceAt[] = "2025-06-01T12:00:00.000Z";

// Answers every preview with a code the desktop could not map.
class BadCodeLifecycleRepository final : public domain::LifecycleRepository {
public:
    domain::LifecycleResult<domain::LifecycleImpactPreview> preview(
        const domain::LifecyclePreviewCommand&) override {
        return domain::LifecycleRejected<domain::LifecycleImpactPreview>(domain::LifecycleFailure(
            domain::LifecycleFailureKind::conflict, QStringLiteral("Bad-Code"), false));
    }
    domain::LifecycleResult<domain::LifecycleCommitRecord> commit(
        const domain::LifecycleCommitCommand&) override {
        return domain::LifecycleRejected<domain::LifecycleCommitRecord>(domain::LifecycleFailure(
            domain::LifecycleFailureKind::conflict, QStringLiteral("Bad-Code"), false));
    }
};

class PropertyGroupLifecycleServiceTest : public data::testing::ScopeRepositoryTest {
protected:
    PropertyGroupLifecycleService service() {
        return PropertyGroupLifecycleService(scopes(), gateway->lifecycle());
    }
    qint64 auditRows() { return query("SELECT count(*) FROM audit_events").value(0).toLongLong(); }
    void member(const DomainId& group, const DomainId& property) {
        const auto added = scopes().addMembership(
            domain::MembershipCommand(portfolio, group, property, scopeId(correlationText),
                                      scopeInstant("2025-04-05T00:00:00.000Z")));
        ASSERT_TRUE(added.isSuccess()) << added.failure().code().toStdString();
    }
    domain::PropertyGroupRecord notedGroup(const QString& name, const QString& notes, int order) {
        return scopes()
            .createGroup(domain::CreatePropertyGroupCommand{
                portfolio, name, notes, order, scopeId(correlationText), scopeInstant(createdText)})
            .value();
    }
    SavePropertyGroupCommand saveCommand(const QString& name) {
        return SavePropertyGroupCommand{portfolio,
                                        std::nullopt,
                                        name,
                                        QString(),
                                        0,
                                        std::nullopt,
                                        gateway->idGenerator().next(),
                                        scopeInstant(groupServiceAt)};
    }
    PropertyGroupLifecycleCommand lifecycleCommand(const DomainId& group,
                                                   PropertyGroupLifecycleAction action,
                                                   int expectedVersion) {
        return {portfolio,
                group,
                action,
                expectedVersion,
                gateway->idGenerator().next(),
                scopeInstant(groupServiceAt)};
    }
    static QStringList names(const PropertyGroupListSnapshot& snapshot) {
        QStringList out;
        for (const auto& item : snapshot.items) {
            out.append(item.group.displayName);
        }
        return out;
    }
};

TEST_F(PropertyGroupLifecycleServiceTest, StableCodeRuleKeepsOnlyShortSnakeCaseCodes) {
    const QString fallback = QStringLiteral("property_group_operation_failed");
    struct Case {
        QString code;
        QString expected;
    };
    const Case cases[]{
        {"group_not_found", "group_not_found"},
        {"a", "a"},
        {"a" + QString(79, u'9'), "a" + QString(79, u'9')},
        {"a" + QString(80, u'9'), fallback},
        {"", fallback},
        {"Bad-Code", fallback},
        {"group-conflict", fallback},
        {"Group_conflict", fallback},
        {"1group", fallback},
        {"_group", fallback},
        {"group\n", fallback},
        {"gröup", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(propertyGroupStableCode(c.code), c.expected);
    }

    const auto group = this->group("Coast");
    BadCodeLifecycleRepository badLifecycle;
    PropertyGroupLifecycleService badService(scopes(), badLifecycle);
    const auto refused = badService.setLifecycle(
        lifecycleCommand(group.id, PropertyGroupLifecycleAction::archive, group.version));
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().code(), fallback);
}

TEST_F(PropertyGroupLifecycleServiceTest, ListCountsMembersAndFiltersBySearchAndState) {
    const auto sea = listing("Sea View");
    const auto loft = listing("Harbour Loft");
    const auto coast = notedGroup("Coast", "Seaside flats", 1);
    const auto city = notedGroup("city Centre", QString(), 0);
    const auto old = notedGroup("Old Town", "Sold in 2024", 2);
    member(coast.id, sea.id);
    member(coast.id, loft.id);
    member(city.id, loft.id);
    archive("properties", loft.id);
    archive("property_groups", old.id);

    struct Case {
        const char* name;
        PropertyGroupListFilter filter;
        QString search;
        QStringList visible;
    };
    const Case cases[]{
        {"all in group order",
         PropertyGroupListFilter::all,
         "",
         {"city Centre", "Coast", "Old Town"}},
        {"active only", PropertyGroupListFilter::active, "", {"city Centre", "Coast"}},
        {"archived only", PropertyGroupListFilter::archived, "", {"Old Town"}},
        {"white space is no search",
         PropertyGroupListFilter::all,
         "  \t ",
         {"city Centre", "Coast", "Old Town"}},
        {"name in another case", PropertyGroupListFilter::all, " CITY ", {"city Centre"}},
        {"through the notes", PropertyGroupListFilter::all, "seaside", {"Coast"}},
        {"no notes never match them", PropertyGroupListFilter::all, "flats", {"Coast"}},
        {"search and filter together", PropertyGroupListFilter::active, "sold", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listed = service().list(c.filter, portfolio, c.search);
        ASSERT_TRUE(listed.isSuccess()) << listed.failure().code().toStdString();
        EXPECT_EQ(names(listed.value()), c.visible);
        EXPECT_EQ(listed.value().summary.activeCount, 2);
        EXPECT_EQ(listed.value().summary.archivedCount, 1);
        EXPECT_EQ(listed.value().summary.visibleCount, c.visible.size());
    }

    const auto all = service().list(PropertyGroupListFilter::all, portfolio).value();
    ASSERT_EQ(all.items.size(), 3);
    EXPECT_EQ(all.items[0].memberCount, 1);
    EXPECT_EQ(all.items[0].archivedMemberCount, 1);
    EXPECT_EQ(all.items[1].memberCount, 2);
    EXPECT_EQ(all.items[1].archivedMemberCount, 1);
    EXPECT_EQ(all.items[1].group, PropertyGroupContractRecord::fromRecord(
                                      scopes().groupById(portfolio, coast.id).value()));
    EXPECT_EQ(all.items[2].memberCount, 0);
    EXPECT_TRUE(all.items[2].group.archivedAt.has_value());
}

TEST_F(PropertyGroupLifecycleServiceTest, SaveRefusesBadInputBeforeWritingAnything) {
    const auto existing = group("Existing");
    struct Case {
        const char* name;
        void (*edit)(SavePropertyGroupCommand&, const DomainId&);
        const char* code;
    };
    const Case cases[]{
        {"121 code units", [](auto& c, auto&) { c.displayName = QString(121, u'x'); },
         "group_name_invalid"},
        {"121 code units, one a surrogate pair",
         [](auto& c, auto&) { c.displayName = QString(119, u'x') + QStringLiteral("😀"); },
         "group_name_invalid"},
        {"blank", [](auto& c, auto&) { c.displayName = QStringLiteral("   "); },
         "group_name_invalid"},
        {"line feed", [](auto& c, auto&) { c.displayName = QStringLiteral("A\nB"); },
         "group_name_invalid"},
        {"carriage return", [](auto& c, auto&) { c.displayName = QStringLiteral("A\rB"); },
         "group_name_invalid"},
        {"negative order", [](auto& c, auto&) { c.displayOrder = -1; }, "group_input_invalid"},
        {"2001 code units of notes",
         [](auto& c, auto&) { c.notes = QStringLiteral(" ") + QString(2001, u'n'); },
         "group_input_invalid"},
        {"create with a version", [](auto& c, auto&) { c.expectedVersion = 1; },
         "group_version_invalid"},
        {"update without a version", [](auto& c, const DomainId& id) { c.groupId = id; },
         "group_version_invalid"},
        {"update with version 0",
         [](auto& c, const DomainId& id) {
             c.groupId = id;
             c.expectedVersion = 0;
         },
         "group_version_invalid"},
        {"update with a stale version",
         [](auto& c, const DomainId& id) {
             c.groupId = id;
             c.expectedVersion = 7;
         },
         "stale_edit_reload_required"},
    };
    const qint64 before = auditRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavePropertyGroupCommand command = saveCommand(QStringLiteral("Coast"));
        c.edit(command, existing.id);
        const auto saved = service().save(command);
        ASSERT_TRUE(saved.isRejected());
        EXPECT_EQ(saved.failure().code(), c.code);
    }
    EXPECT_EQ(auditRows(), before);
    EXPECT_EQ(query("SELECT count(*) FROM property_groups").value(0), "1");
}

TEST_F(PropertyGroupLifecycleServiceTest, SaveCreatesTrimmedAndUpdatesWithTheVersion) {
    const QString longest = QString(120, u'g');
    SavePropertyGroupCommand create = saveCommand(QStringLiteral("  ") + longest + u' ');
    create.notes = QStringLiteral("Top floor");
    create.displayOrder = 3;
    const auto created = service().save(create);
    ASSERT_TRUE(created.isSuccess()) << created.failure().code().toStdString();
    EXPECT_EQ(created.value().displayName, longest);
    EXPECT_EQ(created.value().notes, QStringLiteral("Top floor"));
    EXPECT_EQ(created.value().displayOrder, 3);
    EXPECT_EQ(created.value().version, 1);

    SavePropertyGroupCommand update = saveCommand(QStringLiteral("Coast"));
    update.groupId = created.value().id;
    update.expectedVersion = 1;
    update.displayOrder = 3;
    const auto updated = service().save(update);
    ASSERT_TRUE(updated.isSuccess()) << updated.failure().code().toStdString();
    EXPECT_EQ(updated.value().displayName, "Coast");
    EXPECT_EQ(updated.value().version, 2);
    EXPECT_EQ(updated.value(), PropertyGroupContractRecord::fromRecord(
                                   scopes().groupById(portfolio, created.value().id).value()));
}

TEST_F(PropertyGroupLifecycleServiceTest, ArchiveAndRestoreGoThroughTheLifecycleOnce) {
    const auto sea = listing("Sea View");
    member(group("Coast").id, sea.id);
    // Adding the member raised the group's version.
    const auto coast = scopes().groups(portfolio).value().first();
    const auto toArchive = PropertyGroupLifecycleAction::archive;
    const auto restore = PropertyGroupLifecycleAction::restore;

    for (int stale : {0, coast.version + 1}) {
        const auto refused = service().setLifecycle(lifecycleCommand(coast.id, toArchive, stale));
        ASSERT_TRUE(refused.isRejected());
        EXPECT_EQ(refused.failure().code(), "stale_edit_reload_required");
    }
    const auto restoredActive =
        service().setLifecycle(lifecycleCommand(coast.id, restore, coast.version));
    ASSERT_TRUE(restoredActive.isSuccess());
    EXPECT_EQ(restoredActive.value(), PropertyGroupContractRecord::fromRecord(coast));
    const qint64 untouched = auditRows();

    const auto archiveCommand = lifecycleCommand(coast.id, toArchive, coast.version);
    const auto archived = service().setLifecycle(archiveCommand);
    ASSERT_TRUE(archived.isSuccess()) << archived.failure().code().toStdString();
    EXPECT_TRUE(archived.value().archivedAt.has_value());
    EXPECT_GT(auditRows(), untouched);
    EXPECT_EQ(query("SELECT count(*) FROM property_group_memberships WHERE effective_to IS NULL")
                  .value(0),
              "0");
    const QString key =
        "property-group-archive-" + coast.id.text() + "-" + archiveCommand.correlationId.text();
    EXPECT_EQ(query("SELECT count(*) FROM audit_events WHERE action_kind = "
                    "'lifecycleCommitSucceeded' AND json_extract(metadata_json, "
                    "'$.idempotency_hash') = '" +
                    base::Sha256::hexDigest(key.toUtf8()).toUtf8() + "'")
                  .value(0),
              "1");

    const qint64 afterArchive = auditRows();
    const auto again =
        service().setLifecycle(lifecycleCommand(coast.id, toArchive, archived.value().version));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), archived.value());
    EXPECT_EQ(auditRows(), afterArchive);

    const auto restored =
        service().setLifecycle(lifecycleCommand(coast.id, restore, archived.value().version));
    ASSERT_TRUE(restored.isSuccess()) << restored.failure().code().toStdString();
    EXPECT_FALSE(restored.value().archivedAt.has_value());

    const auto missing =
        service().setLifecycle(lifecycleCommand(gateway->idGenerator().next(), toArchive, 1));
    ASSERT_TRUE(missing.isRejected());
    EXPECT_EQ(missing.failure().code(), "group_not_found");
}

TEST_F(PropertyGroupLifecycleServiceTest, ReorderNeedsEveryGroupOnceWithItsVersion) {
    const auto a = group("A", 0);
    const auto b = group("B", 1);
    const auto old = group("Old", 2);
    archive("property_groups", old.id);
    const qint64 before = auditRows();

    struct Case {
        const char* name;
        QList<PropertyGroupReorderEntry> entries;
        const char* code;
    };
    const Case cases[]{
        {"a group twice",
         {{b.id, 1}, {b.id, 1}, {a.id, 1}, {old.id, 1}},
         "group_reorder_set_invalid"},
        {"version 0", {{b.id, 0}, {a.id, 1}, {old.id, 1}}, "group_reorder_set_invalid"},
        {"archived group left out", {{b.id, 1}, {a.id, 1}}, "group_reorder_set_invalid"},
        {"stale version", {{b.id, 2}, {a.id, 1}, {old.id, 1}}, "stale_edit_reload_required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = service().reorder(
            {portfolio, c.entries, gateway->idGenerator().next(), scopeInstant(groupServiceAt)});
        ASSERT_TRUE(refused.isRejected());
        EXPECT_EQ(refused.failure().code(), c.code);
    }
    EXPECT_EQ(auditRows(), before);

    const auto reordered = service().reorder({portfolio,
                                              {{old.id, 1}, {b.id, 1}, {a.id, 1}},
                                              gateway->idGenerator().next(),
                                              scopeInstant(groupServiceAt)});
    ASSERT_TRUE(reordered.isSuccess()) << reordered.failure().code().toStdString();
    ASSERT_EQ(reordered.value().size(), 3);
    EXPECT_EQ(reordered.value()[0].id, old.id);
    EXPECT_EQ(reordered.value()[1].displayOrder, 1);
    EXPECT_EQ(reordered.value()[2].id, a.id);
    EXPECT_EQ(reordered.value()[2].version, 2);
}

}  // namespace
}  // namespace corvel::workflows
