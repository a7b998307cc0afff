#include "corvel_data/replica/shared_building_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/replica/shared_portfolio_v1.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/building_revisions.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::data {
namespace {

using domain::DomainId;
using testing::BuildingDraft;

class SharedBuildingWriterV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        p = listing(QStringLiteral("Loft")).id.text();
        q = listing(QStringLiteral("Attic")).id.text();
        auto dollars = createCommand(QStringLiteral("Annex"));
        dollars.currencyCode = QStringLiteral("USD");
        u = scopes().createProperty(dollars).value().id.text();
        r = listing(QStringLiteral("Shed")).id.text();
        g = group(QStringLiteral("House")).id.text();
        h = group(QStringLiteral("Barn"), 1).id.text();
        member(g, p);
        member(h, q);
    }

    void member(const QString& groupId, const QString& property) {
        const auto added = scopes().addMembership(domain::MembershipCommand(
            portfolio, scopeId(groupId), scopeId(property), testing::scopeId(correlationText),
            testing::scopeInstant(createdText)));
        ASSERT_TRUE(added.isSuccess());
    }

    static DomainId scopeId(const QString& text) { return DomainId::parse(text).value(); }

    BuildingDraft building(const QString& groupId, QList<testing::BuildingLayoutDraft> layouts,
                           int operationBase = 0x900) const {
        return BuildingDraft{.portfolio = portfolio.text(),
                             .group = groupId,
                             .building = testing::buildingId(operationBase + 0x80),
                             .layouts = std::move(layouts),
                             .operationBase = operationBase};
    }

    SharedBuildingHistoryV1 history(const QList<SharedBuildingRevisionV1>& revisions,
                                    const DomainId& owner) const {
        return SharedBuildingHistoryV1::create(owner, revisions).value();
    }
    SharedBuildingHistoryV1 history(const QList<SharedBuildingRevisionV1>& revisions) const {
        return history(revisions, portfolio);
    }

    // Writes inside a savepoint that a failure rolls back, as the caller's transaction would.
    // `rollBack` off shows that a refusal comes before any write.
    std::optional<QString> materialized(const SharedBuildingHistoryV1& written,
                                        const DomainId& owner, bool rollBack = true) {
        runStatement(db(), "SAVEPOINT building_write");
        SyncTransaction transaction(gateway->database());
        try {
            SharedBuildingWriterV1::materialize(*gateway, transaction, owner, written);
        } catch (const sync::SyncFailure& failure) {
            if (rollBack) {
                runStatement(db(), "ROLLBACK TO building_write");
            }
            runStatement(db(), "RELEASE building_write");
            return failure.code;
        }
        runStatement(db(), "RELEASE building_write");
        return std::nullopt;
    }
    std::optional<QString> materialized(const SharedBuildingHistoryV1& written) {
        return materialized(written, portfolio);
    }

    QString p, q, r, u, g, h;
};

TEST_F(SharedBuildingWriterV1Test, AppendsOnlyTheMissingVersionsAndCapturesThemBack) {
    const BuildingDraft house = building(
        g, {{"0001-01-01", true, {p}}, {"2025-01-01", false, {p, q}}, {"2025-06-01", true, {p}}});
    const auto emptyCapture = SharedBuildingWriterV1::capture(*gateway, portfolio);
    ASSERT_TRUE(emptyCapture.has_value());
    EXPECT_TRUE(emptyCapture->revisions().isEmpty());
    const QString before = dump();
    EXPECT_EQ(materialized(history({})), std::nullopt);
    EXPECT_EQ(dump(), before);

    const auto firstTwo = history({house.revision(1), house.revision(2)});
    EXPECT_EQ(materialized(firstTwo), std::nullopt);
    EXPECT_EQ(SharedBuildingWriterV1::capture(*gateway, portfolio)->digest(), firstTwo.digest());
    const QString written = dump();
    EXPECT_EQ(materialized(firstTwo), std::nullopt);
    EXPECT_EQ(dump(), written);

    const auto all = history(house.revisions());
    EXPECT_EQ(materialized(all), std::nullopt);
    EXPECT_EQ(query("SELECT version FROM shared_building_versions ORDER BY version"),
              (QStringList{"1", "2", "3"}));
    const auto captured = SharedBuildingWriterV1::capture(*gateway, portfolio);
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->digest(), all.digest());
    EXPECT_EQ(query("SELECT payload_json FROM shared_building_versions WHERE version=3"),
              QStringList{house.revision(3).payloadJson()});
}

TEST_F(SharedBuildingWriterV1Test, RefusesBeforeInsertingAnyVersion) {
    const BuildingDraft house = building(g, {{"0001-01-01", true, {p}}});
    ASSERT_EQ(materialized(history({house.revision(1)})), std::nullopt);
    BuildingDraft reworded = house;
    reworded.layouts[0].enabled = false;
    const BuildingDraft houseGrown =
        building(g, {{"0001-01-01", true, {p}}, {"2025-01-01", true, {p}}});
    struct Case {
        const char* name;
        QList<SharedBuildingRevisionV1> revisions;
        const char* code;
    };
    const QList<Case> cases{
        {"group unknown",
         {house.revision(1),
          building(testing::buildingId(77), {{"0001-01-01", false, {q}}}, 0xa00).revision(1)},
         "invalid_building_group"},
        {"other currency in a disabled layout",
         {house.revision(1), building(h, {{"0001-01-01", false, {u}}}, 0xa00).revision(1)},
         "invalid_building_property"},
        {"listing unknown",
         {house.revision(1),
          building(h, {{"0001-01-01", false, {testing::buildingId(78)}}}, 0xa00).revision(1)},
         "invalid_building_property"},
        {"enabled layout without membership",
         {house.revision(1), building(h, {{"0001-01-01", true, {r}}}, 0xa00).revision(1)},
         "invalid_building_membership"},
        {"second new version fails after a valid first",
         {house.revision(1), houseGrown.revision(2),
          building(h, {{"0001-01-01", true, {q, u}}}, 0xa00).revision(1)},
         "invalid_building_property"},
        {"stored version rewritten", {reworded.revision(1)}, "building_revision_requires_rebase"},
        {"stored version missing",
         {building(h, {{"0001-01-01", true, {q}}}, 0xa00).revision(1)},
         "building_revision_requires_rebase"},
    };
    const QString before = dump();
    for (const Case& test : cases) {
        EXPECT_EQ(materialized(history(test.revisions), portfolio, false), QLatin1String(test.code))
            << test.name;
        EXPECT_EQ(dump(), before) << test.name;
    }
    // A disabled layout needs no membership.
    EXPECT_EQ(materialized(history({house.revision(1),
                                    building(h, {{"0001-01-01", false, {p}}}, 0xa00).revision(1)})),
              std::nullopt);
}

TEST_F(SharedBuildingWriterV1Test, RefusesAnotherPortfoliosHistoryAndItsOperationIds) {
    // A second portfolio with a group and one stored version.
    const DomainId other = DomainId::parse(testing::buildingId(0x500)).value();
    {
        SyncTransaction transaction(gateway->database());
        const auto value =
            SharedPortfolioV1::decode(sync::CanonicalMap{{"version", "1"},
                                                         {"id", other.text()},
                                                         {"display_name", "Other"},
                                                         {"created_at", "2025-01-01T00:00:00.000Z"},
                                                         {"updated_at", "2025-01-01T00:00:00.000Z"},
                                                         {"archived_at", sync::CanonicalValue()}});
        value->materialize(*gateway, transaction, other);
    }
    const QString otherGroup = testing::buildingId(0x501);
    const QString lone = testing::buildingId(0x502);
    runStatement(db(),
                 "INSERT INTO property_groups (id,portfolio_id,display_name,created_at,updated_at) "
                 "VALUES (?,?,'Elsewhere','2025-01-01T00:00:00.000Z','2025-01-01T00:00:00.000Z')",
                 {otherGroup, other.text()});
    runStatement(db(),
                 "INSERT INTO properties (id,portfolio_id,display_name,currency_code,time_zone_id,"
                 "created_at,updated_at) VALUES (?,?,'Far','EUR','UTC','2025-01-01T00:00:00.000Z',"
                 "'2025-01-01T00:00:00.000Z')",
                 {lone, other.text()});
    BuildingDraft elsewhere = building(otherGroup, {{"0001-01-01", false, {lone}}});
    elsewhere.portfolio = other.text();
    ASSERT_EQ(materialized(history({elsewhere.revision(1)}, other), other), std::nullopt);

    const QString before = dump();
    const BuildingDraft house = building(g, {{"0001-01-01", true, {p}}});
    EXPECT_EQ(materialized(history({house.revision(1)}), other),
              QStringLiteral("wrong_building_portfolio"));
    EXPECT_EQ(materialized(history({elsewhere.revision(1)}, other)),
              QStringLiteral("wrong_building_portfolio"));
    // The same operation id as the other portfolio's stored version.
    const BuildingDraft reused = building(g, {{"0001-01-01", true, {p}}}, elsewhere.operationBase);
    BuildingDraft reusedOwnBuilding = reused;
    reusedOwnBuilding.building = testing::buildingId(0x600);
    EXPECT_EQ(materialized(history({reusedOwnBuilding.revision(1)})),
              QStringLiteral("building_operation_identity_collision"));
    EXPECT_EQ(dump(), before);

    SyncTransaction ended(gateway->database());
    ended.close();
    try {
        SharedBuildingWriterV1::materialize(*gateway, ended, portfolio,
                                            history({house.revision(1)}));
        ADD_FAILURE() << "an ended transaction was written";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("transaction_ended"));
    }
}

}  // namespace
}  // namespace corvel::data
