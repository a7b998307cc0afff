#include "corvel_data/tables/stage_a_allocation_tables.h"

#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace stage_a = stage_a_allocation_tables;

TEST_F(LinkedTablesTest, StageATablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"expense_property_allocations",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, expense_id TEXT NOT NULL, "
             "property_id TEXT NOT NULL, allocation_version INTEGER NOT NULL, authority_revision "
             "INTEGER NOT NULL, lifecycle_state TEXT NOT NULL, method TEXT NOT NULL, "
             "method_version TEXT NOT NULL, share_minor INTEGER NOT NULL, currency_code TEXT NOT "
             "NULL, percentage_basis_points INTEGER, fixed_input_minor INTEGER, "
             "rounding_remainder_minor INTEGER NOT NULL, source_target_kind TEXT NOT NULL, "
             "source_target_id TEXT, preview_fingerprint TEXT NOT NULL, idempotency_key TEXT NOT "
             "NULL, resolved_at TEXT NOT NULL, committed_at TEXT, correlation_id TEXT NOT NULL, "
             "created_at TEXT NOT NULL",
             "expense_id>expenses.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON DELETE "
             "RESTRICT; property_id>properties.id ON DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(expense_id) = 36 AND "
              "length(property_id) = 36)",
              "CHECK (allocation_version >= 1 AND authority_revision >= 1)",
              "CHECK (lifecycle_state IN ('draft', 'committed'))",
              "CHECK (method IN ('equal', 'percentage', 'fixedAmount'))",
              "CHECK (length(method_version) BETWEEN 1 AND 40)", "CHECK (share_minor >= 0)",
              "CHECK (source_target_kind IN ('selectedProperties', 'propertyGroup', "
              "'portfolio'))",
              "CHECK (length(idempotency_key) BETWEEN 1 AND 128)",
              "CHECK (length(correlation_id) = 36)"}},
            {"allocation_membership_snapshots",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, expense_id TEXT NOT NULL, "
             "allocation_version INTEGER NOT NULL, property_id TEXT NOT NULL, member_ordinal "
             "INTEGER NOT NULL, source_target_kind TEXT NOT NULL, source_target_id TEXT, "
             "preview_fingerprint TEXT NOT NULL, resolved_at TEXT NOT NULL, correlation_id TEXT "
             "NOT NULL, created_at TEXT NOT NULL",
             "expense_id>expenses.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON DELETE "
             "RESTRICT; property_id>properties.id ON DELETE RESTRICT",
             {"CHECK (allocation_version >= 1 AND member_ordinal >= 0)"}},
            {"expense_building_allocation_basis",
             "portfolio_id TEXT NOT NULL, expense_id TEXT NOT NULL PK1, allocation_version "
             "INTEGER NOT NULL PK2, authority_revision INTEGER NOT NULL, excluded_minor INTEGER "
             "NOT NULL, payload_json TEXT NOT NULL",
             "expense_id>expenses.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON DELETE "
             "RESTRICT",
             {"CHECK(allocation_version>0)", "CHECK(authority_revision>0)",
              "CHECK(excluded_minor>=0)"}},
        });
    expectIndexes(
        db, {
                "CREATE UNIQUE INDEX expense_property_allocations_expense_version ON "
                "expense_property_allocations (expense_id, allocation_version, property_id)",
                "CREATE INDEX expense_property_allocations_property ON "
                "expense_property_allocations (portfolio_id, property_id, lifecycle_state)",
                "CREATE UNIQUE INDEX expense_property_allocations_idempotency ON "
                "expense_property_allocations (expense_id, idempotency_key, property_id)",
                "CREATE UNIQUE INDEX allocation_membership_snapshots_expense_version ON "
                "allocation_membership_snapshots (expense_id, allocation_version, property_id)",
                "CREATE INDEX allocation_membership_snapshots_source ON "
                "allocation_membership_snapshots (portfolio_id, source_target_kind, "
                "source_target_id)",
            });
    expectTriggers(db, {
                           {"expense_property_allocations_validate_insert",
                            "BEFORE INSERT ON expense_property_allocations",
                            {"allocation_expense_invalid", "allocation_property_invalid",
                             "allocation_membership_invalid"}},
                           {"expense_property_allocations_commit_only",
                            "BEFORE UPDATE ON expense_property_allocations",
                            {"allocation_history_immutable"}},
                           {"expense_property_allocations_reject_committed_delete",
                            "BEFORE DELETE ON expense_property_allocations",
                            {"allocation_history_immutable"}},
                           {"allocation_membership_snapshots_validate_insert",
                            "BEFORE INSERT ON allocation_membership_snapshots",
                            {"allocation_snapshot_invalid"}},
                           {"allocation_membership_snapshots_reject_update",
                            "BEFORE UPDATE ON allocation_membership_snapshots",
                            {"allocation_snapshot_immutable"}},
                           {"allocation_membership_snapshots_reject_delete",
                            "BEFORE DELETE ON allocation_membership_snapshots",
                            {"allocation_snapshot_immutable"}},
                           {"expenses_validate_committed_allocation",
                            "BEFORE UPDATE OF allocation_state ON expenses",
                            {"allocation_commit_missing", "allocation_currency_mismatch",
                             "allocation_sum_mismatch", "allocation_snapshot_missing"}},
                           {"expense_building_basis_insert",
                            "BEFORE INSERT ON expense_building_allocation_basis",
                            {"building_allocation_source_invalid"}},
                           {"expense_building_basis_update",
                            "BEFORE UPDATE ON expense_building_allocation_basis",
                            {"building_allocation_immutable"}},
                           {"expense_building_basis_delete",
                            "BEFORE DELETE ON expense_building_allocation_basis",
                            {"building_allocation_immutable"}},
                       });
    // The building step's rewrites are in place in the final forms.
    EXPECT_TRUE(storedObjectSql(db, "trigger", "expenses_validate_committed_allocation")
                    .contains("), 0) <> NEW.original_amount_minor THEN RAISE(ABORT, "
                              "'allocation_sum_mismatch')"));
    EXPECT_TRUE(storedObjectSql(db, "trigger", "expense_property_allocations_validate_insert")
                    .contains("NEW.method_version = 'building-area/1.0.0'"));
    EXPECT_TRUE(storedObjectSql(db, "trigger", "allocation_membership_snapshots_validate_insert")
                    .contains("retainedShared"));
}

// The group expense (10001 minor units, allocation required) split over A and B.
class StageATables : public LinkedTablesTest {
protected:
    const QString resolvedAt = QStringLiteral("2024-06-01T00:00:00.000Z");
    const QString correlation = rid(0x4ff);
    const QString building = rid(0x4f0);

    QString share(int n, const QString& property, int amount, const char* methodVersion = "eq/1",
                  const char* state = "draft", const QString& resolved = QString()) const {
        return QStringLiteral(
                   "INSERT INTO expense_property_allocations VALUES ('%1', '%2', '%3', '%4', 1, 1, "
                   "'%5', 'equal', '%6', %7, 'USD', NULL, NULL, 0, 'propertyGroup', '%8', '%9', "
                   "'key-%1', '%10', %11, '%12', '%13')")
            .arg(rid(0x400 + n), portfolio, groupExpense, property, QLatin1String(state),
                 QLatin1String(methodVersion), QString::number(amount), group, hash('f'),
                 resolved.isEmpty() ? resolvedAt : resolved,
                 QLatin1String(state) == u"committed" ? QStringLiteral("'%1'").arg(at)
                                                      : QStringLiteral("NULL"),
                 correlation, at);
    }

    QString commitShares() const {
        return QStringLiteral(
                   "UPDATE expense_property_allocations SET lifecycle_state = 'committed', "
                   "committed_at = '%1' WHERE expense_id = '%2'")
            .arg(at, groupExpense);
    }

    QString snapshot(int n, const QString& property, const char* kind = "propertyGroup") const {
        return QStringLiteral(
                   "INSERT INTO allocation_membership_snapshots VALUES ('%1', '%2', '%3', 1, '%4', "
                   "%5, '%6', %7, '%8', '%9', '%10', '%11')")
            .arg(rid(0x440 + n), portfolio, groupExpense, property, QString::number(n),
                 QLatin1String(kind),
                 QLatin1String(kind) == u"propertyGroup" ? QStringLiteral("'%1'").arg(group)
                                                         : QStringLiteral("NULL"),
                 hash('f'), resolvedAt, correlation, at);
    }

    QString commitExpense() const {
        return QStringLiteral("UPDATE expenses SET allocation_state = 'committed' WHERE id = '%1'")
            .arg(groupExpense);
    }

    QString configuration() const {
        return QStringLiteral(
                   "{\"schema_version\":1,\"portfolio_id\":\"%1\",\"group_id\":\"%2\","
                   "\"building_id\":\"%3\",\"version\":1,\"operation_id\":\"%4\","
                   "\"currency\":\"USD\"}")
            .arg(portfolio, group, building, rid(0x4f1));
    }

    QString buildingVersion() const {
        return QStringLiteral(
                   "INSERT INTO shared_building_versions VALUES ('%1', '%2', '%3', 1, '%4', '%5')")
            .arg(portfolio, group, building, rid(0x4f1), configuration());
    }

    // The basis of version 1 with `excluded` minor units on no property; the slices list
    // `properties`.
    QString basis(int excluded, const QStringList& properties) const {
        QStringList quoted;
        for (const QString& property : properties) {
            quoted << u'"' + property + u'"';
        }
        const QString payload =
            QStringLiteral(
                "{\"schema_version\":1,\"review\":{\"source_id\":\"%1\",\"source_revision\":1,"
                "\"group_id\":\"%2\",\"configuration_version\":1,\"slices\":[{\"properties\":[%3]"
                "}]},\"configuration\":%4,\"excluded_minor\":\"%5\","
                "\"calculation_fingerprint\":\"%6\"}")
                .arg(groupExpense, group, quoted.join(u','), configuration(),
                     QString::number(excluded), hash('b'));
        return QStringLiteral(
                   "INSERT INTO expense_building_allocation_basis VALUES ('%1', '%2', 1, 1, %3, "
                   "'%4')")
            .arg(portfolio, groupExpense, QString::number(excluded), payload);
    }
};

TEST_F(StageATables, EachTriggerAbortsWithItsCode) {
    const QString outsider = rid(0xa3);
    const QString addOutsider =
        QStringLiteral("INSERT INTO properties VALUES ('%1', '%2', 'USD', '%3', NULL)")
            .arg(outsider, portfolio, at);
    expectAborts(
        db,
        {
            {"allocation_expense_invalid",
             {QStringLiteral("UPDATE expenses SET archived_at = '%1' WHERE id = '%2'")
                  .arg(at, groupExpense)},
             share(1, propertyA, 5000)},
            {"allocation_property_invalid",
             {QStringLiteral("UPDATE properties SET archived_at = '2024-05-01T00:00:00.000Z' "
                             "WHERE id = '%1'")
                  .arg(propertyA)},
             share(1, propertyA, 5000)},
            {"allocation_membership_invalid", {addOutsider}, share(1, outsider, 5000)},
            {"allocation_history_immutable",
             {share(1, propertyA, 5000), commitShares()},
             QStringLiteral("UPDATE expense_property_allocations SET share_minor = 4000")},
            {"allocation_history_immutable",
             {share(1, propertyA, 5000), commitShares()},
             QStringLiteral("DELETE FROM expense_property_allocations")},
            {"allocation_snapshot_invalid", {}, snapshot(0, propertyA, "portfolio")},
            {"allocation_snapshot_immutable",
             {snapshot(0, propertyA)},
             QStringLiteral("UPDATE allocation_membership_snapshots SET member_ordinal = 3")},
            {"allocation_snapshot_immutable",
             {snapshot(0, propertyA)},
             QStringLiteral("DELETE FROM allocation_membership_snapshots")},
            {"allocation_commit_missing", {share(1, propertyA, 5000)}, commitExpense()},
            {"allocation_currency_mismatch",
             {share(1, propertyA, 5000), share(2, propertyB, 5001), commitShares(),
              QStringLiteral("UPDATE expenses SET original_currency_code = 'EUR' WHERE id = '%1'")
                  .arg(groupExpense)},
             commitExpense()},
            {"allocation_sum_mismatch",
             {share(1, propertyA, 5000), share(2, propertyB, 5000), commitShares(),
              snapshot(0, propertyA), snapshot(1, propertyB)},
             commitExpense()},
            {"allocation_snapshot_missing",
             {share(1, propertyA, 5000), share(2, propertyB, 5001), commitShares(),
              snapshot(0, propertyA)},
             commitExpense()},
            {"building_allocation_source_invalid", {}, basis(1, {propertyA, propertyB})},
            {"building_allocation_immutable",
             {buildingVersion(), basis(1, {propertyA, propertyB})},
             QStringLiteral("UPDATE expense_building_allocation_basis SET excluded_minor = 2")},
            {"building_allocation_immutable",
             {buildingVersion(), basis(1, {propertyA, propertyB}), share(1, propertyA, 5000),
              commitShares()},
             QStringLiteral("DELETE FROM expense_building_allocation_basis")},
        });
}

TEST_F(StageATables, ACommittedSplitMustAddUpToTheExpense) {
    run({share(1, propertyA, 5000), share(2, propertyB, 5001), commitShares(),
         snapshot(0, propertyA), snapshot(1, propertyB)});
    EXPECT_EQ(outcome(commitExpense()), "ok");
    // A draft row may go; a committed one stays.
    run({QStringLiteral("UPDATE expenses SET allocation_state = 'required' WHERE id = '%1'")
             .arg(groupExpense)});
    EXPECT_EQ(outcome(QStringLiteral("DELETE FROM expense_property_allocations WHERE id = '%1'")
                          .arg(rid(0x401))),
              "allocation_history_immutable");
}

TEST_F(StageATables, TheExcludedPartOfABuildingSplitCountsTowardsTheSum) {
    run({buildingVersion(), basis(1, {propertyA, propertyB}), share(1, propertyA, 5000),
         share(2, propertyB, 5000), commitShares(), snapshot(0, propertyA),
         snapshot(1, propertyB)});
    EXPECT_EQ(outcome(commitExpense()), "ok");
}

TEST_F(StageATables, ABuildingAreaShareMayGoToAPropertyOfTheBuildingLayout) {
    const QString mapped = rid(0xa4);
    run({QStringLiteral("INSERT INTO properties VALUES ('%1', '%2', 'USD', '%3', NULL)")
             .arg(mapped, portfolio, at)});
    // Not a member of the group: refused unless the building basis lists it.
    EXPECT_EQ(outcome(share(1, mapped, 3000, "building-area/1.0.0")),
              "allocation_membership_invalid");
    run({buildingVersion(), basis(1, {propertyA, mapped})});
    EXPECT_EQ(outcome(share(2, mapped, 3000, "eq/1")), "allocation_membership_invalid");
    EXPECT_EQ(outcome(share(3, mapped, 3000, "building-area/1.0.0")), "ok");
}

// Within one millisecond ".123Z" comes before ".123456Z" although it sorts after it as text: the
// insert check must answer as the parsed times do.
TEST_F(StageATables, ResolutionTimeIsComparedAsATimeAtEitherPrecision) {
    const QString milli = QStringLiteral("2024-06-01T00:00:00.123Z");
    const QString micro = QStringLiteral("2024-06-01T00:00:00.123456Z");
    struct Case {
        QString created;
        QString archived;  // empty: not archived
        QString memberFrom;
        QString resolved;
        const char* outcome;
    };
    const Case cases[] = {
        {milli, {}, at, micro, "ok"}, {micro, {}, at, milli, "allocation_property_invalid"},
        {at, micro, at, milli, "ok"}, {at, milli, at, micro, "allocation_property_invalid"},
        {at, {}, milli, micro, "ok"}, {at, {}, micro, milli, "allocation_membership_invalid"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const QString property = rid(0xc0 + n);
        run({QStringLiteral("INSERT INTO properties VALUES ('%1', '%2', 'USD', '%3', %4)")
                 .arg(property, portfolio, c.created,
                      c.archived.isEmpty() ? QStringLiteral("NULL") : u'\'' + c.archived + u'\''),
             QStringLiteral("INSERT INTO property_group_memberships VALUES ('%1', '%2', '%3', "
                            "'%4', '%5', NULL)")
                 .arg(rid(0xd0 + n), portfolio, group, property, c.memberFrom)});
        EXPECT_EQ(outcome(share(n, property, 100, "eq/1", "draft", c.resolved)), c.outcome)
            << "case " << n;
    }
}

TEST_F(StageATables, ARetainedSharedSnapshotNeedsAnActiveExpense) {
    EXPECT_EQ(outcome(snapshot(0, propertyA)), "ok");
    run({QStringLiteral("UPDATE expenses SET archived_at = '%1' WHERE id = '%2'")
             .arg(at, groupExpense)});
    EXPECT_EQ(outcome(snapshot(1, propertyB)), "allocation_snapshot_invalid");
}

TEST_F(LinkedTablesTest, BuildingRewritesRefuseTriggersOfAnUnknownShape) {
    sqlite::Connection other = open(QStringLiteral("other.sqlite3"));
    for (const char* sql : parentStandIns) {
        ok(other.exec(sql));
    }
    auto created = stage_a::createStageAAllocationSchema(other);
    ASSERT_TRUE(created.has_value()) << describe(created.error());
    const auto replaceWithForeignForm = [&other](const char* name, const char* table) {
        ok(other.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)).toUtf8()));
        ok(other.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 BEGIN SELECT 1; END")
                          .arg(QLatin1String(name), QLatin1String(table))
                          .toUtf8()));
    };
    replaceWithForeignForm("expenses_validate_committed_allocation", "expenses");
    auto result = stage_a::rewriteTriggersForBuildingBasis(other);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(corruptCode(result.error()), "building_allocation_trigger_shape");

    ok(other.exec("DROP TRIGGER expenses_validate_committed_allocation"));
    ASSERT_TRUE(stage_a::createStageAAllocationTriggers(other).has_value());
    replaceWithForeignForm("expense_property_allocations_validate_insert",
                           "expense_property_allocations");
    result = stage_a::rewriteTriggersForBuildingBasis(other);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(corruptCode(result.error()), "building_membership_trigger_shape");
}

}  // namespace
}  // namespace corvel::data::testing
