#include "corvel_engine/stage_a/stage_a_target_snapshot.h"
#include "corvel_engine/tests/compact_json.h"
#include "corvel_engine/tests/stage_a/stage_a_test_support.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::engine;
using namespace corvel::engine::testing;

namespace {

StageAResult<StageATargetSnapshot> snapshotAttempt(StageATargetKind kind,
                                                   const QList<StageATargetProperty>& properties,
                                                   std::optional<QString> sourceTargetId,
                                                   const QString& snapshotId = "snap-1",
                                                   std::int64_t authorityRevision = 1) {
    return StageATargetSnapshot::create(snapshotId, QStringLiteral("pf1"), kind, sourceTargetId,
                                        properties, authorityRevision);
}

}  // namespace

TEST(StageATargetSnapshotTest, RefusesShapesThatDoNotFitTheKind) {
    using K = StageATargetKind;
    const QList<StageATargetProperty> one{StageATargetProperty("p1", 0)};
    const QList<StageATargetProperty> two{StageATargetProperty("p1", 0),
                                          StageATargetProperty("p2", 1)};
    struct Case {
        const char* what;
        StageAResult<StageATargetSnapshot> result;
        StageAFailureCode code;
        QList<QString> safeIds;
    };
    const Case cases[] = {
        {"direct source differs",
         snapshotAttempt(K::directProperty, one, "p2"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"direct with two",
         snapshotAttempt(K::directProperty, two, "p1"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"group without source",
         snapshotAttempt(K::propertyGroup, two, std::nullopt),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"group without members",
         snapshotAttempt(K::propertyGroup, {}, "g1"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"portfolio with source",
         snapshotAttempt(K::portfolio, two, "g1"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"selected with source",
         snapshotAttempt(K::selectedProperties, two, "g1"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"malformed snapshot id",
         snapshotAttempt(K::portfolio, two, std::nullopt, "-snap"),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"authority revision 0",
         snapshotAttempt(K::portfolio, two, std::nullopt, "snap-1", 0),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"malformed property id",
         snapshotAttempt(K::portfolio, {StageATargetProperty("p 1", 0)}, std::nullopt),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"negative position",
         snapshotAttempt(K::portfolio, {StageATargetProperty("p1", -1)}, std::nullopt),
         StageAFailureCode::invalidTargetSnapshot,
         {}},
        {"shared position",
         snapshotAttempt(K::portfolio,
                         {StageATargetProperty("p1", 4), StageATargetProperty("p2", 4)},
                         std::nullopt),
         StageAFailureCode::duplicateTarget,
         {"p2"}},
        {"repeated property",
         snapshotAttempt(K::portfolio,
                         {StageATargetProperty("p1", 0), StageATargetProperty("p1", 1)},
                         std::nullopt),
         StageAFailureCode::duplicateTarget,
         {"p1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error().code(), c.code);
        EXPECT_EQ(c.result.error().operation(), "target_snapshot_create");
        EXPECT_EQ(c.result.error().safeIds(), c.safeIds);
    }
}

TEST(StageATargetSnapshotTest, SortsMembersByPositionAndWritesThemInThatOrder) {
    const StageAResult<StageATargetSnapshot> snapshot =
        snapshotAttempt(StageATargetKind::propertyGroup,
                        {StageATargetProperty("p9", 2), StageATargetProperty("p1", 10),
                         StageATargetProperty("p5", 0)},
                        "g1");
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->propertyIds(), (QList<QString>{"p5", "p9", "p1"}));
    EXPECT_EQ(fixtures::compact(snapshot->toJson()),
              R"({"snapshot_id":"snap-1","portfolio_id":"pf1","target_kind":"property_group",)"
              R"("source_target_id":"g1","resolved_properties":[{"property_id":"p5","position":0},)"
              R"({"property_id":"p9","position":2},{"property_id":"p1","position":10}],)"
              R"("authority_revision":1,"membership_basis":"explicit_immutable_snapshot"})");

    const StageAResult<StageATargetSnapshot> portfolio =
        snapshotAttempt(StageATargetKind::portfolio, {StageATargetProperty("p1", 0)}, std::nullopt);
    ASSERT_TRUE(portfolio.has_value());
    EXPECT_TRUE(portfolio->toJson().value("source_target_id").isNull());
}
