#include "corvel_data/replica/shared_scope_writer_v1.h"

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;

QString writerId(int number) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8%1")
        .arg(number, 3, 10, QLatin1Char('0'));
}

const char* const writerCreated = "2025-01-01T00:00:00.000Z";

// Scope values of one portfolio, built from their content maps.
class ScopeWorld {
public:
    explicit ScopeWorld(DomainId portfolio) : portfolio_(std::move(portfolio)) {}

    SharedScopeValueV1 listing(int id, CanonicalValue archived = CanonicalValue(),
                               const char* currency = "EUR") const {
        return decode(SharedScopeKind::propertyRoot,
                      {{"codec_version", "1"},
                       {"id", writerId(id)},
                       {"portfolio_id", portfolio_.text()},
                       {"display_name", QStringLiteral("Listing %1").arg(id)},
                       {"currency_code", currency},
                       {"time_zone_id", "Europe/Lisbon"},
                       {"source_listing_key", QStringLiteral("air:%1").arg(id)},
                       {"created_at", writerCreated},
                       {"updated_at", "2025-01-02T00:00:00.000Z"},
                       {"archived_at", std::move(archived)}});
    }
    SharedScopeValueV1 group(int id, CanonicalValue archived = CanonicalValue()) const {
        return decode(SharedScopeKind::groupRoot,
                      {{"codec_version", "1"},
                       {"id", writerId(id)},
                       {"portfolio_id", portfolio_.text()},
                       {"display_name", QStringLiteral("Group %1").arg(id)},
                       {"created_at", writerCreated},
                       {"updated_at", "2025-01-02T00:00:00.000Z"},
                       {"archived_at", std::move(archived)}});
    }
    SharedScopeValueV1 membership(int id, int group, int listing, const char* from,
                                  CanonicalValue to) const {
        return decode(SharedScopeKind::membership, {{"codec_version", "1"},
                                                    {"id", writerId(id)},
                                                    {"portfolio_id", portfolio_.text()},
                                                    {"property_group_id", writerId(group)},
                                                    {"property_id", writerId(listing)},
                                                    {"effective_from", from},
                                                    {"effective_to", std::move(to)},
                                                    {"created_at", writerCreated}});
    }
    SharedScopeValueV1 listingMetadata(int listing) const {
        return decode(SharedScopeKind::propertyMetadata,
                      {{"codec_version", "1"},
                       {"property_id", writerId(listing)},
                       {"portfolio_id", portfolio_.text()},
                       {"nickname", "Loft"},
                       {"partial_location", "Alfama"},
                       {"active_from", "2025-01-01"},
                       {"active_to", CanonicalValue()},
                       {"notes", "Quiet "},
                       {"display_order", "5"},
                       {"version", "2"},
                       {"updated_at", "2025-01-03T00:00:00.123456Z"}});
    }
    SharedScopeValueV1 groupMetadata(int group) const {
        return decode(SharedScopeKind::groupMetadata, {{"codec_version", "1"},
                                                       {"property_group_id", writerId(group)},
                                                       {"portfolio_id", portfolio_.text()},
                                                       {"display_order", "1"},
                                                       {"version", "3"},
                                                       {"updated_at", writerCreated},
                                                       {"notes", "Coast"}});
    }
    SharedScopeValueV1 order(int membership) const {
        return decode(SharedScopeKind::membershipOrder, {{"codec_version", "1"},
                                                         {"membership_id", writerId(membership)},
                                                         {"portfolio_id", portfolio_.text()},
                                                         {"member_order", "7"},
                                                         {"version", "1"},
                                                         {"updated_at", writerCreated}});
    }

    // Listing 1 archived, in group 10 (archived) first closed then open; listing 2 in group 10
    // closed; group 11 with metadata and no members.
    QList<SharedScopeValueV1> values() const {
        return {listing(1, "2025-03-01T00:00:00.000Z"),
                listing(2),
                group(10, "2025-03-02T00:00:00.000Z"),
                group(11),
                groupMetadata(11),
                listingMetadata(1),
                membership(20, 10, 1, "2025-01-01T00:00:00.000Z", "2025-02-01T00:00:00.000Z"),
                membership(21, 10, 1, "2025-02-01T00:00:00.000Z", CanonicalValue()),
                order(21),
                membership(22, 10, 2, "2025-01-05T00:00:00.000Z", "2025-01-06T00:00:00.000Z")};
    }
    SharedScopeSnapshotV1 snapshot(QList<SharedScopeValueV1> values) const {
        return SharedScopeSnapshotV1::create(portfolio_, std::move(values)).value();
    }
    // values() with the values of the dropped entity keys replaced (or removed when no
    // replacement is given).
    SharedScopeSnapshotV1 changed(const QStringList& dropped,
                                  const QList<SharedScopeValueV1>& added = {}) const {
        QList<SharedScopeValueV1> all = values();
        all.removeIf([&dropped](const SharedScopeValueV1& value) {
            return dropped.contains(value.entityKey());
        });
        all << added;
        return snapshot(all);
    }

private:
    static SharedScopeValueV1 decode(SharedScopeKind kind, const CanonicalMap& content) {
        return SharedScopeValueV1::decode(kind, content).value();
    }

    DomainId portfolio_;
};

QString writerKey(const char* entity, int id) {
    return QLatin1String(entity) + u':' + writerId(id);
}

class SharedScopeWriterV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        world.emplace(portfolio);
    }

    // Runs the writer in a transaction of its own, kept only when the writer succeeds.
    std::optional<QString> write(const SharedScopeSnapshotV1& target,
                                 const QList<GroupScopeRemovalV1>& removals = {},
                                 const std::function<void(SyncTransaction&)>& dependents = {}) {
        auto savepoint = db().savepoint().value();
        SyncTransaction transaction(gateway->database());
        try {
            SharedScopeWriterV1().materialize(
                *gateway, transaction, portfolio, target,
                [&] {
                    if (dependents) {
                        dependents(transaction);
                    }
                },
                removals);
        } catch (const sync::SyncFailure& failure) {
            ok(savepoint.rollback());
            return failure.code;
        }
        ok(savepoint.release());
        return std::nullopt;
    }

    qint64 count(const QString& sql) {
        return selectRows(db(), sql.toUtf8()).front().values.front().toLongLong();
    }

    std::optional<ScopeWorld> world;
};

TEST_F(SharedScopeWriterV1Test, WritesTheSnapshotAndLeavesAnEqualOneAsItIs) {
    const SharedScopeSnapshotV1 target = world->snapshot(world->values());
    int dependentRuns = 0;
    const auto written = write(target, {}, [&](SyncTransaction& transaction) {
        ++dependentRuns;
        // Every listing, group and membership exists, and none is archived yet.
        EXPECT_EQ(transaction
                      .select(QStringLiteral("SELECT id FROM properties WHERE archived_at "
                                             "IS NULL AND source_listing_key IS NOT NULL"))
                      .size(),
                  2);
        EXPECT_TRUE(transaction
                        .select(QStringLiteral(
                            "SELECT id FROM property_groups WHERE archived_at IS NOT NULL"))
                        .isEmpty());
        EXPECT_EQ(
            transaction.select(QStringLiteral("SELECT id FROM property_group_memberships")).size(),
            3);
    });
    EXPECT_EQ(written, std::nullopt);
    EXPECT_EQ(dependentRuns, 1);
    EXPECT_EQ(SharedScopeSnapshotV1::capture(*gateway, portfolio).digest(), target.digest());
    EXPECT_EQ(query(QStringLiteral("SELECT archived_at FROM properties WHERE id='%1'")
                        .arg(writerId(1))
                        .toUtf8()),
              QStringList{QStringLiteral("2025-03-01T00:00:00.000Z")});

    const QString before = dump();
    EXPECT_EQ(write(target), std::nullopt);
    EXPECT_EQ(dump(), before);
}

TEST_F(SharedScopeWriterV1Test, MembershipsCloseOnceAndKeepTheirEnd) {
    ASSERT_EQ(write(world->snapshot(world->values())), std::nullopt);
    const QString closedKey = writerKey("property_group_memberships", 21);
    EXPECT_EQ(
        write(world->changed({closedKey}, {world->membership(21, 10, 1, "2025-02-01T00:00:00.000Z",
                                                             "2025-04-01T00:00:00.000Z")})),
        std::nullopt);
    EXPECT_EQ(query(QStringLiteral("SELECT effective_to FROM property_group_memberships WHERE "
                                   "id='%1'")
                        .arg(writerId(21))
                        .toUtf8()),
              QStringList{QStringLiteral("2025-04-01T00:00:00.000Z")});

    // Reopening it, or moving the end of a closed one, is refused.
    const QString before = dump();
    const SharedScopeSnapshotV1 reopened = world->snapshot(world->values());
    const SharedScopeSnapshotV1 moved = world->changed(
        {closedKey, writerKey("property_group_memberships", 20)},
        {world->membership(20, 10, 1, "2025-01-01T00:00:00.000Z", "2025-01-20T00:00:00.000Z"),
         world->membership(21, 10, 1, "2025-02-01T00:00:00.000Z", "2025-04-01T00:00:00.000Z")});
    for (const SharedScopeSnapshotV1* target : {&reopened, &moved}) {
        EXPECT_EQ(write(*target), QStringLiteral("membership_history_requires_rebase"));
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(SharedScopeWriterV1Test, RefusalsLeaveTheFileAsItWas) {
    ASSERT_EQ(write(world->snapshot(world->values())), std::nullopt);
    // Another portfolio owning group 90.
    const QString other = writerId(900);
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Other', 0, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
                 other));
    ok(
        db().run("INSERT INTO property_groups (id, portfolio_id, display_name, created_at, "
                 "updated_at) VALUES (?, ?, 'Theirs', '2025-01-01T00:00:00.000Z', "
                 "'2025-01-01T00:00:00.000Z')",
                 writerId(90), other));
    ok(db().exec("CREATE TABLE notes_demo (id TEXT, foo_id TEXT)"));

    const SharedScopeSnapshotV1 stored = SharedScopeSnapshotV1::capture(*gateway, portfolio);
    const QString group11 = writerKey("property_groups", 11);
    const QString metadata11 = writerKey("property_group_lifecycle_extensions", 11);
    const SharedScopeSnapshotV1 withoutGroup11 = world->changed({group11, metadata11});
    const QList<GroupScopeRemovalV1> removals = withoutGroup11.groupRemovalsSince(stored).value();
    ASSERT_EQ(removals.size(), 2);
    SharedScopeValueV1 renamedMetadata =
        SharedScopeValueV1::decode(SharedScopeKind::groupMetadata,
                                   [&] {
                                       CanonicalMap content = world->groupMetadata(11).content();
                                       content.insert(QStringLiteral("notes"), "Renamed");
                                       return content;
                                   }())
            .value();
    const DomainId otherPortfolio = DomainId::parse(other).value();

    struct Case {
        const char* name;
        SharedScopeSnapshotV1 target;
        QList<GroupScopeRemovalV1> removals;
        std::function<void(SyncTransaction&)> dependents;
        const char* failure;
    };
    const Case cases[] = {
        {"a new group whose id another portfolio holds",
         world->changed({}, {world->group(90)}),
         {},
         {},
         "scope_identity_collision"},
        {"a group that memberships name, removed with them",
         world->changed({writerKey("property_groups", 10),
                         writerKey("property_group_memberships", 20),
                         writerKey("property_group_memberships", 21),
                         writerKey("property_group_memberships", 22),
                         writerKey("membership_order_extensions", 21)}),
         {GroupScopeRemovalV1(*stored.find(writerKey("property_groups", 10)))},
         {},
         "scope_removal_requires_tombstone"},
        {"a group vanishing without removal",
         withoutGroup11,
         {},
         {},
         "scope_removal_requires_tombstone"},
        {"the group's metadata removed alone",
         world->changed({metadata11}),
         {removals.front()},
         {},
         "scope_removal_requires_rebase"},
        {"one removal twice",
         withoutGroup11,
         {removals.at(0), removals.at(0), removals.at(1)},
         {},
         "duplicate_scope_removal"},
        {"a removal of a value the target keeps",
         world->snapshot(world->values()),
         {removals.at(1)},
         {},
         "scope_removal_requires_rebase"},
        {"a removal of another state than stored",
         withoutGroup11,
         {GroupScopeRemovalV1(renamedMetadata), removals.at(1)},
         {},
         "scope_removal_requires_rebase"},
        {"a target of another portfolio",
         SharedScopeSnapshotV1::create(otherPortfolio, {}).value(),
         {},
         {},
         "wrong_scope_portfolio"},
        {"a listing with another currency",
         world->changed({writerKey("properties", 2)}, {world->listing(2, CanonicalValue(), "USD")}),
         {},
         {},
         "scope_identity_changed"},
        {"a group the dependents still refer to", withoutGroup11, removals,
         [&](SyncTransaction& transaction) {
             transaction.execute(QStringLiteral("INSERT INTO notes_demo VALUES ('n1', ?)"),
                                 {writerId(11)});
         },
         "scope_removal_references_remain"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.target, c.removals, c.dependents), QString::fromLatin1(c.failure));
        EXPECT_EQ(dump(), before);
    }

    SyncTransaction ended(gateway->database());
    ended.close();
    try {
        SharedScopeWriterV1().materialize(*gateway, ended, portfolio, stored, {}, {});
        ADD_FAILURE() << "an ended transaction was used";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("transaction_ended"));
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(SharedScopeWriterV1Test, RemovedGroupsGoWithTheirMetadataAndLeaveNoPreviewBehind) {
    ASSERT_EQ(write(world->snapshot(world->values())), std::nullopt);
    const SharedScopeSnapshotV1 stored = SharedScopeSnapshotV1::capture(*gateway, portfolio);
    const SharedScopeSnapshotV1 target = world->changed(
        {writerKey("property_groups", 11), writerKey("property_group_lifecycle_extensions", 11)});
    const QList<GroupScopeRemovalV1> removals = target.groupRemovalsSince(stored).value();
    const qint64 audits = count(QStringLiteral("SELECT count(*) FROM audit_events"));
    const qint64 groups = count(QStringLiteral("SELECT count(*) FROM property_groups"));

    EXPECT_EQ(write(target, removals), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM property_groups")), groups - 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM property_group_lifecycle_extensions WHERE "
                                   "property_group_id='%1'")
                        .arg(writerId(11))),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM audit_events")), audits);
    EXPECT_EQ(SharedScopeSnapshotV1::capture(*gateway, portfolio).digest(), target.digest());

    // The same removals again name a group that is already gone: nothing to delete.
    const QString before = dump();
    EXPECT_EQ(write(target, removals), std::nullopt);
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace corvel::data
