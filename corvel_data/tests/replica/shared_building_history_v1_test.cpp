#include "corvel_data/replica/shared_building_history_v1.h"

#include "corvel_data/tests/replica/building_revisions.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using testing::BuildingDraft;
using testing::buildingId;

const QString historyPortfolio = buildingId(1);
const QString historyP = buildingId(10);
const QString historyQ = buildingId(11);
const QString historyR = buildingId(12);

domain::DomainId historyId(const QString& text) {
    return domain::DomainId::parse(text).value();
}

BuildingDraft historyBuilding(int group, QList<testing::BuildingLayoutDraft> layouts) {
    return BuildingDraft{
        .portfolio = historyPortfolio,
        .group = buildingId(group),
        .building = buildingId(group + 100),
        .layouts = std::move(layouts),
        .operationBase = 0x1000 * group,
    };
}

QString historyCode(const QList<SharedBuildingRevisionV1>& revisions) {
    const auto history = SharedBuildingHistoryV1::create(historyId(historyPortfolio), revisions);
    return history ? QString() : history.error().code;
}

TEST(SharedBuildingHistoryV1Test, EmptyHistoryIsValidAndDigestsAnEmptyList) {
    const auto empty = SharedBuildingHistoryV1::create(historyId(historyPortfolio), {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->digest().value(),
              sync::contentDigest(
                  u"shared_building_history",
                  CanonicalMap{{"portfolio_id", historyPortfolio}, {"values", CanonicalList{}}})
                  .value());
    EXPECT_TRUE(empty->changesSince(*empty).value().isEmpty());
}

TEST(SharedBuildingHistoryV1Test, SortsByGroupThenVersionAndListsOnlyNewRevisions) {
    const BuildingDraft a =
        historyBuilding(2, {{"0001-01-01", true, {historyP}}, {"2025-01-01", true, {historyP}}});
    const BuildingDraft b = historyBuilding(3, {{"0001-01-01", true, {historyQ}}});
    const auto full = SharedBuildingHistoryV1::create(
        historyId(historyPortfolio), {b.revision(1), a.revision(2), a.revision(1)});
    ASSERT_TRUE(full.has_value()) << full.error().code.toStdString();
    QStringList keys;
    CanonicalList contents;
    for (const SharedBuildingRevisionV1& revision : full->revisions()) {
        keys << revision.key();
        contents.append(revision.content());
    }
    EXPECT_EQ(keys, (QStringList{a.group + ":1", a.group + ":2", b.group + ":1"}));
    EXPECT_EQ(
        full->digest().value(),
        sync::contentDigest(u"shared_building_history",
                            CanonicalMap{{"portfolio_id", historyPortfolio}, {"values", contents}})
            .value());

    const auto older = SharedBuildingHistoryV1::create(historyId(historyPortfolio),
                                                       {a.revision(1), b.revision(1)});
    EXPECT_EQ(full->changesSince(*older).value(), CanonicalList{a.revision(2).change()});

    // A stored version must come back unchanged, and nothing is ever removed.
    BuildingDraft renamed = a;
    renamed.currency = QStringLiteral("USD");
    const auto changed = SharedBuildingHistoryV1::create(historyId(historyPortfolio),
                                                         {renamed.revision(1), b.revision(1)});
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(full->changesSince(*changed).error().code,
              QStringLiteral("building_revision_requires_rebase"));
    EXPECT_EQ(older->changesSince(*full).error().code,
              QStringLiteral("building_revision_requires_rebase"));
    BuildingDraft elsewhere = b;
    elsewhere.portfolio = buildingId(5);
    const auto other =
        SharedBuildingHistoryV1::create(historyId(buildingId(5)), {elsewhere.revision(1)});
    EXPECT_EQ(full->changesSince(*other).error().code, QStringLiteral("wrong_building_portfolio"));
}

TEST(SharedBuildingHistoryV1Test, ChainRulesRefuseGapsRewritesAndSharedIdentities) {
    const BuildingDraft a = historyBuilding(2, {{"0001-01-01", true, {historyP}},
                                                {"2025-01-01", true, {historyP}},
                                                {"2025-06-01", true, {historyP}}});
    BuildingDraft reworded = a;
    reworded.layouts[0].enabled = false;
    BuildingDraft otherCurrency = a;
    otherCurrency.currency = QStringLiteral("USD");
    BuildingDraft otherBuilding = a;
    otherBuilding.building = buildingId(555);
    BuildingDraft repeat = a;
    repeat.operationBase = 0x7000;
    BuildingDraft sameBuilding = historyBuilding(3, {{"0001-01-01", false, {historyQ}}});
    sameBuilding.building = a.building;
    BuildingDraft sameOperation = historyBuilding(3, {{"0001-01-01", false, {historyQ}}});
    sameOperation.operationBase = a.operationBase;
    BuildingDraft elsewhere = a;
    elsewhere.portfolio = buildingId(5);
    struct Case {
        const char* name;
        QList<SharedBuildingRevisionV1> revisions;
        const char* code;
    };
    const QList<Case> cases{
        {"whole chain", {a.revision(3), a.revision(1), a.revision(2)}, ""},
        {"gap", {a.revision(1), a.revision(3)}, "building_revision_requires_rebase"},
        {"no first version", {a.revision(2)}, "building_revision_requires_rebase"},
        {"repeated version",
         {a.revision(1), repeat.revision(1)},
         "building_revision_requires_rebase"},
        {"earlier layout changed",
         {a.revision(1), reworded.revision(2)},
         "building_revision_requires_rebase"},
        {"currency changed",
         {a.revision(1), otherCurrency.revision(2)},
         "building_revision_requires_rebase"},
        {"building changed",
         {a.revision(1), otherBuilding.revision(2)},
         "building_revision_requires_rebase"},
        {"one building in two groups",
         {a.revision(1), sameBuilding.revision(1)},
         "shared_building_identity_collision"},
        {"one operation in two groups",
         {a.revision(1), sameOperation.revision(1)},
         "invalid_building_history_identity"},
        {"other portfolio", {elsewhere.revision(1)}, "invalid_building_history_identity"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(historyCode(test.revisions), QLatin1String(test.code)) << test.name;
    }
}

TEST(SharedBuildingHistoryV1Test, EnabledLayoutsOfTwoGroupsMayShareAListingOnlyInDisjointPeriods) {
    // Group B maps P from 2025-06-01 on.
    const BuildingDraft b = historyBuilding(
        3, {{"0001-01-01", true, {historyQ}}, {"2025-06-01", true, {historyP, historyQ}}});
    struct Case {
        const char* name;
        QList<testing::BuildingLayoutDraft> a;
        const char* code;
    };
    const QList<Case> cases{
        {"open layout maps P",
         {{"0001-01-01", true, {historyP}}},
         "building_property_interval_conflict"},
        {"ends on the day B starts",
         {{"0001-01-01", true, {historyP}}, {"2025-06-01", false, {historyP}}},
         ""},
        {"ends before B starts",
         {{"0001-01-01", true, {historyP}}, {"2025-05-01", true, {historyR}}},
         ""},
        {"ends after B starts",
         {{"0001-01-01", true, {historyP}}, {"2025-06-02", true, {historyR}}},
         "building_property_interval_conflict"},
        {"a later layout maps P again",
         {{"0001-01-01", true, {historyP}},
          {"2025-05-01", true, {historyR}},
          {"2026-01-01", true, {historyP}}},
         "building_property_interval_conflict"},
        {"disabled layouts never conflict",
         {{"0001-01-01", false, {historyP}}, {"2026-01-01", false, {historyP}}},
         ""},
    };
    for (const Case& test : cases) {
        const BuildingDraft a = historyBuilding(2, test.a);
        QList<SharedBuildingRevisionV1> revisions = b.revisions();
        revisions.append(a.revisions());
        EXPECT_EQ(historyCode(revisions), QLatin1String(test.code)) << test.name;
    }
}

}  // namespace
}  // namespace corvel::data
