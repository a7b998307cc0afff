#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/tests/database/sqlite3_shell.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::ManagementScopeDescriptor;
using domain::ManagementScopeKind;
using domain::PropertyGroupRecord;
using domain::PropertyRecord;
using domain::ScopeFailureKind;
using testing::scopeId;
using testing::scopeInstant;

class ScopeResolutionTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        for (const char* name : {"A", "B", "C", "D"}) {
            listings.append(listing(QLatin1String(name)));
        }
    }

    QList<DomainId> resolve(const ManagementScopeDescriptor& descriptor) {
        const auto resolved = scopes().resolveScope(portfolio, descriptor);
        EXPECT_TRUE(resolved.isSuccess());
        return resolved.isSuccess() ? resolved.value().propertyIds() : QList<DomainId>();
    }

    QList<DomainId> ids(std::initializer_list<int> indexes) const {
        QList<DomainId> list;
        for (const int index : indexes) {
            list.append(listings[index].id);
        }
        return list;
    }

    PropertyGroupRecord groupOf(const QString& name, std::initializer_list<int> members) {
        const PropertyGroupRecord created = group(name);
        for (const int index : members) {
            const auto added = scopes().addMembership(
                domain::MembershipCommand(portfolio, created.id, listings[index].id,
                                          scopeId(correlationText), scopeInstant(createdText)));
            EXPECT_TRUE(added.isSuccess());
        }
        return created;
    }

    void shell(const QString& sql) {
        const testing::ShellOutcome outcome = testing::runSqliteShell(file, sql);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errorText.toStdString();
    }

    QList<PropertyRecord> listings;
};

TEST_F(ScopeResolutionTest, MissingOrArchivedTargetsFallBackToEveryActiveListing) {
    const PropertyGroupRecord coast = groupOf(QStringLiteral("Coast"), {2, 1});
    const PropertyGroupRecord empty = groupOf(QStringLiteral("Empty"), {});
    const PropertyGroupRecord archived = groupOf(QStringLiteral("Archived"), {0});
    archive("property_groups", archived.id);
    archive("properties", listings[3].id);
    const DomainId unknown = scopeId("01890a5d-ac96-774b-bcce-b302099a8eee");
    const QList<DomainId> active = ids({0, 1, 2});

    struct Case {
        const char* name;
        ManagementScopeDescriptor descriptor;
        QList<DomainId> expected;
    };
    const Case cases[] = {
        {"portfolio", ManagementScopeDescriptor::portfolio(), active},
        {"group", ManagementScopeDescriptor::propertyGroup(coast.id), ids({1, 2})},
        {"group without members", ManagementScopeDescriptor::propertyGroup(empty.id), {}},
        {"archived group", ManagementScopeDescriptor::propertyGroup(archived.id), active},
        {"unknown group", ManagementScopeDescriptor::propertyGroup(unknown), active},
        {"listing", ManagementScopeDescriptor::property(listings[1].id), ids({1})},
        {"archived listing", ManagementScopeDescriptor::property(listings[3].id), active},
        {"listing of no portfolio", ManagementScopeDescriptor::property(unknown), active},
        {"selection", ManagementScopeDescriptor::selectedProperties(ids({2, 0})), ids({0, 2})},
        {"selection with an archived listing",
         ManagementScopeDescriptor::selectedProperties(ids({0, 1, 3})), active},
        {"selection with an unknown listing",
         ManagementScopeDescriptor::selectedProperties({listings[0].id, unknown}), active},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(resolve(item.descriptor), item.expected) << item.name;
    }

    // An archived member drops out of its group; with every listing archived, nothing is left.
    archive("properties", listings[2].id);
    EXPECT_EQ(resolve(ManagementScopeDescriptor::propertyGroup(coast.id)), ids({1}));
    archive("properties", listings[0].id);
    archive("properties", listings[1].id);
    EXPECT_TRUE(resolve(ManagementScopeDescriptor::portfolio()).isEmpty());
}

TEST_F(ScopeResolutionTest, MembersOfSeveralGroupsAreListedOnceInIdOrder) {
    const PropertyGroupRecord north = groupOf(QStringLiteral("North"), {3, 1});
    const PropertyGroupRecord south = groupOf(QStringLiteral("South"), {1, 0});
    const PropertyGroupRecord closed = groupOf(QStringLiteral("Closed"), {2});
    archive("property_groups", closed.id);
    const auto members =
        scopes().propertyIdsForGroups(portfolio, {south.id, north.id, south.id, closed.id});
    EXPECT_EQ(members.value(), ids({0, 1, 3}));
    EXPECT_TRUE(scopes().propertyIdsForGroups(portfolio, {}).value().isEmpty());
    EXPECT_TRUE(
        scopes()
            .propertyIdsForGroups(scopeId("01890a5d-ac96-774b-bcce-b302099a8eee"), {north.id})
            .value()
            .isEmpty());
}

TEST_F(ScopeResolutionTest, StoredPreferenceReadsBackOrIsRefusedWhenItCannotFormAScope) {
    EXPECT_FALSE(scopes().activeScopePreference(portfolio).value().has_value());

    const QString insert = QStringLiteral(
        "INSERT OR REPLACE INTO active_scope_preferences (portfolio_id, scope_kind, target_id, "
        "selected_property_ids_json, default_dashboard_id, fallback_reason, updated_at) VALUES "
        "('%1', %2, '2025-04-02T08:00:00.000Z');");
    const auto store = [&](const QString& values) { shell(insert.arg(portfolio.text(), values)); };

    store(
        QStringLiteral("'propertyGroup', '%1', '[]', NULL, NULL").arg(portfolio.text().toUpper()));
    const auto malformed = scopes().activeScopePreference(portfolio);
    ASSERT_TRUE(malformed.isRejected());
    EXPECT_EQ(malformed.failure().kind(), ScopeFailureKind::invalidInput);
    EXPECT_EQ(malformed.failure().code(), QStringLiteral("active_scope_descriptor_invalid"));

    store(QStringLiteral("'selectedProperties', NULL, '[\"%1\", \"%2\"]', 'not-a-dashboard-id-"
                         "of-36-characters!', NULL")
              .arg(listings[2].id.text(), listings[0].id.text()));
    const auto selection = scopes().activeScopePreference(portfolio);
    ASSERT_TRUE(selection.isSuccess());
    ASSERT_TRUE(selection.value().has_value());
    EXPECT_EQ(selection.value()->scope().kind(), ManagementScopeKind::selectedProperties);
    EXPECT_EQ(selection.value()->scope().selectedPropertyIds(), ids({0, 2}));
    EXPECT_FALSE(selection.value()->defaultDashboardId().has_value());
    EXPECT_EQ(selection.value()->updatedAt(), scopeInstant("2025-04-02T08:00:00.000Z"));
    EXPECT_EQ(selection.value()->preferenceVersion(), 1);
    EXPECT_TRUE(selection.value()->recentScopeReferences().isEmpty());

    store(QStringLiteral("'selectedProperties', NULL, '[\"%1\", 7]', NULL, NULL")
              .arg(listings[2].id.text()));
    EXPECT_EQ(scopes().activeScopePreference(portfolio).failure().code(),
              QStringLiteral("active_scope_descriptor_invalid"));

    // A portfolio scope never looks at target or selection.
    store(QStringLiteral("'portfolio', NULL, '[]', '%1', 'archivedTarget'")
              .arg(listings[1].id.text()));
    shell(QStringLiteral("INSERT INTO scope_preference_extensions (portfolio_id, "
                         "recent_scope_refs_json, version, updated_at) VALUES ('%1', "
                         "'[1, \"portfolio|-|exclude\", \"property|%2|exclude\"]', 4, "
                         "'2025-04-02T08:00:00.000Z');")
              .arg(portfolio.text(), listings[1].id.text()));
    const auto remembered = scopes().activeScopePreference(portfolio);
    ASSERT_TRUE(remembered.isSuccess());
    EXPECT_EQ(remembered.value()->scope().kind(), ManagementScopeKind::portfolio);
    EXPECT_EQ(remembered.value()->defaultDashboardId(), listings[1].id);
    EXPECT_EQ(remembered.value()->preferenceVersion(), 4);
    EXPECT_EQ(remembered.value()->recentScopeReferences(),
              (QStringList{"portfolio|-|exclude",
                           QStringLiteral("property|%1|exclude").arg(listings[1].id.text())}));
}

}  // namespace
}  // namespace corvel::data
