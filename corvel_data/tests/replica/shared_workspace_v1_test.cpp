#include "corvel_data/replica/shared_workspace_v1.h"

#include "corvel_data/tests/replica/workspace_values.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using testing::workspaceId;

const QString workspacePortfolio = workspaceId(1);

testing::WorkspaceWorld workspaceWorld() {
    return testing::WorkspaceWorld(workspacePortfolio, QStringLiteral("2024-01-02T03:04:05.000Z"));
}

struct WorkspaceParts {
    QList<SharedPropertyUseV1> uses;
    QList<SharedListingPlatformV1> platforms;
    testing::BuildingDraft building;
    QString settingsPortfolio = workspacePortfolio;
};

QString workspaceCode(const WorkspaceParts& parts) {
    const testing::WorkspaceWorld world = workspaceWorld();
    const domain::DomainId id = domain::DomainId::parse(workspacePortfolio).value();
    CanonicalMap settings = world.settingsContent();
    settings.insert(QStringLiteral("portfolio_id"), parts.settingsPortfolio);
    QList<SharedBuildingRevisionV1> revisions = parts.building.revisions();
    const auto created = SharedWorkspaceV1::create(
        SharedPortfolioV1::decode(world.portfolioContent()).value(),
        SharedSettingsV1::decode(settings).value(),
        SharedScopeSnapshotV1::create(id, world.scopeValues()).value(), parts.uses, parts.platforms,
        SharedBuildingHistoryV1::create(id, revisions).value());
    return created ? QString() : created.error().code;
}

QStringList workspaceEntities(const CanonicalList& changes) {
    QStringList entities;
    for (const CanonicalValue& change : changes) {
        entities << *change.toObject()->find(QStringLiteral("entity"))->toString();
    }
    entities.removeDuplicates();
    return entities;
}

TEST(SharedWorkspaceV1Test, ConstructionChecksPortfolioDependenciesAndIdentities) {
    const testing::WorkspaceWorld world = workspaceWorld();
    const testing::WorkspaceWorld elsewhere(workspaceId(2),
                                            QStringLiteral("2024-01-02T03:04:05.000Z"));
    testing::BuildingDraft enabledNonMember =
        world.building({{"0001-01-01", true, {workspaceId(2)}}});
    enabledNonMember.group = workspaceId(11);
    testing::BuildingDraft disabledNonMember = enabledNonMember;
    disabledNonMember.layouts[0].enabled = false;
    testing::BuildingDraft otherGroup = world.building();
    otherGroup.group = workspaceId(12);
    testing::BuildingDraft closedOnly = world.building({{"0001-01-01", true, {workspaceId(2)}}});
    testing::BuildingDraft ownMember = world.building({{"0001-01-01", true, {workspaceId(1)}}});
    struct Case {
        const char* name;
        WorkspaceParts parts;
        const char* code;
    };
    const QList<Case> cases{
        {"defaults",
         {{world.profile(30, 2, "2025-01-01")}, {world.platform(40, 2)}, world.building()},
         ""},
        {"settings of another portfolio",
         {{}, {}, world.building(), workspaceId(2)},
         "workspace_portfolio_mismatch"},
        {"use of another portfolio",
         {{elsewhere.profile(30, 2, "2025-01-01")}, {}, world.building()},
         "workspace_portfolio_mismatch"},
        {"platform of another portfolio",
         {{}, {elsewhere.platform(40, 2)}, world.building()},
         "workspace_portfolio_mismatch"},
        {"use of an unknown listing",
         {{world.profile(30, 9, "2025-01-01")}, {}, world.building()},
         "workspace_dependency_missing"},
        {"platform of an unknown listing",
         {{}, {world.platform(40, 9)}, world.building()},
         "workspace_dependency_missing"},
        {"building of an unknown group", {{}, {}, otherGroup}, "workspace_dependency_missing"},
        {"enabled layout maps a non-member",
         {{}, {}, enabledNonMember},
         "workspace_dependency_missing"},
        {"disabled layout maps a listing that is no member", {{}, {}, disabledNonMember}, ""},
        {"disabled layout maps an unknown listing",
         {{}, {}, world.building({{"0001-01-01", false, {workspaceId(9)}}})},
         "workspace_dependency_missing"},
        {"a long-closed membership is enough", {{}, {}, closedOnly}, ""},
        {"an open membership is enough", {{}, {}, ownMember}, ""},
        {"repeated use",
         {{world.profile(30, 2, "2025-01-01"), world.profile(30, 2, "2025-01-01")},
          {},
          world.building()},
         "duplicate_workspace_identity"},
        {"repeated platform",
         {{}, {world.platform(40, 2), world.platform(40, 1, "vrbo", "Vrbo")}, world.building()},
         "duplicate_workspace_identity"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(workspaceCode(test.parts), QLatin1String(test.code)) << test.name;
    }
}

TEST(SharedWorkspaceV1Test, ChangesComeInMemberOrderAndOnlyForWhatMoved) {
    const testing::WorkspaceWorld world = workspaceWorld();
    const SharedWorkspaceV1 base = world.workspace();
    EXPECT_TRUE(base.changesSince(base).value().isEmpty());
    EXPECT_EQ(base.digest().value(), world.workspace().digest().value());

    CanonicalMap renamed = world.portfolioContent();
    renamed.insert(QStringLiteral("display_name"), "Coast houses");
    const auto ended = world.profile(30, 2, "2025-01-01", "2025-09-01");
    const auto grown = world.building({{"0001-01-01", true, {workspaceId(2)}},
                                       {"2025-06-01", false, {workspaceId(1), workspaceId(2)}},
                                       {"2025-09-01", true, {workspaceId(2)}}});
    const SharedWorkspaceV1 newer =
        world.workspace(QList<SharedPropertyUseV1>{ended, world.weekend(31, 1)},
                        QList<SharedListingPlatformV1>{world.platform(40, 2),
                                                       world.platform(41, 2, "vrbo", "Vrbo")},
                        grown, renamed);
    const CanonicalList changes = newer.changesSince(base).value();
    EXPECT_EQ(workspaceEntities(changes),
              (QStringList{"portfolios", "property_use_profiles", "property_listing_platforms",
                           "shared_building_versions"}));
    EXPECT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.at(1), CanonicalValue(ended.change()));
    EXPECT_NE(newer.digest().value(), base.digest().value());

    struct Case {
        const char* name;
        SharedWorkspaceV1 later;
        const char* code;
    };
    const QList<Case> refusals{
        {"use dropped", world.workspace(QList<SharedPropertyUseV1>{world.weekend(31, 1)}),
         "workspace_removal_requires_tombstone"},
        {"platform dropped", world.workspace(std::nullopt, QList<SharedListingPlatformV1>{}),
         "workspace_removal_requires_tombstone"},
        {"use moved",
         world.workspace(
             QList<SharedPropertyUseV1>{world.profile(30, 2, "2025-02-01"), world.weekend(31, 1)}),
         "immutable_property_use"},
        {"use on another listing",
         world.workspace(
             QList<SharedPropertyUseV1>{world.profile(30, 1, "2025-01-01"), world.weekend(31, 1)}),
         "immutable_property_use"},
        {"platform key changed",
         world.workspace(std::nullopt,
                         QList<SharedListingPlatformV1>{world.platform(40, 2, "vrbo", "Vrbo")}),
         "listing_platform_identity_changed"},
        {"stored building version dropped",
         world.workspace(std::nullopt, std::nullopt,
                         world.building({{"0001-01-01", true, {workspaceId(2)}}})),
         "building_revision_requires_rebase"},
    };
    for (const Case& test : refusals) {
        const auto result = test.later.changesSince(base);
        EXPECT_EQ(result ? QString() : result.error().code, QLatin1String(test.code)) << test.name;
    }
}

}  // namespace
}  // namespace corvel::data
