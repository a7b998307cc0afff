#include "corvel_workflows/replica/canonical_replica_delta_v1.h"

#include "corvel_workflows/tests/replica/replica_money_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

class CanonicalReplicaDeltaV1Test : public testing::ReplicaWorkspaceTest {
protected:
    void preference(const char* bookedFrom, const char* rate) {
        ok(db().run(
            "INSERT INTO income_fee_preferences(portfolio_id,property_id,platform_id,"
            "booked_from,rate_percent,updated_at) VALUES(?,?,?,?,?,?)",
            portfolio.text(), listingId.text(), ids.next().text(), QString::fromLatin1(bookedFrom),
            QString::fromLatin1(rate), QString::fromLatin1(replicaAt)));
    }

    // The code the delta from `previous` to the database's replica gives; empty when it passes.
    static QString deltaCode(const CanonicalReplicaSnapshotV1& current,
                             const CanonicalReplicaSnapshotV1& previous) {
        const auto changes = CanonicalReplicaDeltaV1::changesSince(current, previous);
        return changes ? QString() : changes.error().code;
    }

    static QString field(const sync::CanonicalValue& change, const char* name) {
        const auto* text = replicaTextV1(*change.toObject(), QString::fromLatin1(name));
        return text == nullptr ? QString() : *text;
    }
};

TEST_F(CanonicalReplicaDeltaV1Test, EqualReplicasGiveNoChange) {
    const auto replica = readReplica();
    const auto changes = CanonicalReplicaDeltaV1::changesSince(readReplica(), replica);
    ASSERT_TRUE(changes.has_value()) << changes.error().code.toStdString();
    EXPECT_TRUE(changes->isEmpty());
}

TEST_F(CanonicalReplicaDeltaV1Test, RemovedIncomeDefaultTravelsWithItsLastSetChange) {
    const auto empty = readReplica();
    preference("2025-05-01", "14");
    const auto withDefault = readReplica();

    const auto added = CanonicalReplicaDeltaV1::changesSince(withDefault, empty);
    ASSERT_TRUE(added.has_value()) << added.error().code.toStdString();
    ASSERT_EQ(added->size(), 1);
    const sync::CanonicalValue set = added->front();
    EXPECT_EQ(field(set, "action"), QStringLiteral("set"));

    const auto removed = CanonicalReplicaDeltaV1::changesSince(empty, withDefault);
    ASSERT_TRUE(removed.has_value()) << removed.error().code.toStdString();
    ASSERT_EQ(removed->size(), 2);
    const auto& deletion =
        field(removed->at(0), "unit") == u"removal" ? removed->at(1) : removed->at(0);
    const auto& proof =
        field(removed->at(0), "unit") == u"removal" ? removed->at(0) : removed->at(1);
    EXPECT_EQ(field(deletion, "action"), QStringLiteral("delete"));
    EXPECT_TRUE(deletion.toObject()->value(QStringLiteral("value")).isNull());
    EXPECT_EQ(proof.toObject()->value(QStringLiteral("value")),
              sync::CanonicalValue(
                  sync::CanonicalMap{{QStringLiteral("codec_version"), QStringLiteral("1")},
                                     {QStringLiteral("previous"), set}}));
}

TEST_F(CanonicalReplicaDeltaV1Test, RefusesWhatMayNotDisappear) {
    const auto before = readReplica();
    const QString category = categoryId.text();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    };
    const Case cases[] = {
        {"a category removed",
         [&] {
             tamper(QStringLiteral("DELETE FROM expenses; DELETE FROM expense_categories WHERE "
                                   "id = '%1'")
                        .arg(category)
                        .toUtf8());
         },
         "replica_category_history_omitted"},
        {"an expense removed", [&] { tamper("DELETE FROM expenses"); }, "expense_history_omitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rolledBack([&] {
            c.arrange();
            EXPECT_EQ(deltaCode(readReplica(), before), QString::fromLatin1(c.code));
        });
    }
    const CanonicalReplicaSnapshotV1 elsewhere(
        data::testing::scopeId("01890a5d-ac96-774b-bcce-b302099a80c1"), before.sharedRegistry(),
        readFamilies(before.sharedRegistry()));
    EXPECT_EQ(deltaCode(elsewhere, before), QStringLiteral("wrong_replica_portfolio"));
}

class CanonicalReplicaMoneyDeltaTest : public testing::ReplicaMoneyTest {};

TEST_F(CanonicalReplicaMoneyDeltaTest, MoneyFamiliesMoveOnlyForward) {
    seedMoney();
    seedMortgages();
    const auto before = readReplica();
    const auto entities = [](const sync::CanonicalList& changes) {
        QStringList list;
        for (const auto& change : changes) {
            list << *replicaTextV1(*change.toObject(), QStringLiteral("entity")) + u'/' +
                        *replicaTextV1(*change.toObject(), QStringLiteral("action")) + u'/' +
                        *replicaTextV1(*change.toObject(), QStringLiteral("unit"));
        }
        list.sort();
        return list;
    };
    struct Case {
        const char* name;
        const char* sql;
        const char* code;
        QStringList changes;
    };
    const Case cases[] = {
        {"a target archived",
         "UPDATE local_metric_targets SET archived_at = '2025-05-01T00:00:00.000Z'",
         "",
         {"local_metric_targets/set/configuration"}},
        {"a target's value changed",
         "UPDATE local_metric_targets SET value_numerator = 1",
         "replica_target_history_changed",
         {}},
        {"a target removed",
         "DELETE FROM local_metric_targets",
         "replica_target_history_changed",
         {}},
        {"a listing's principal preference removed",
         "DELETE FROM mortgage_property_preferences",
         "",
         {"mortgage_property_preferences/delete/record",
          "mortgage_property_preferences/set/removal"}},
        {"an import removed",
         "DELETE FROM import_record_links; DELETE FROM import_rows; DELETE FROM "
         "import_listing_mappings; DELETE FROM import_batches",
         "import_history_omitted",
         {}},
        {"a reimbursement year-end check removed",
         "DELETE FROM reimbursement_year_end_checks",
         "reimbursement_history_omitted",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rolledBack([&] {
            tamper(c.sql);
            const auto changes = CanonicalReplicaDeltaV1::changesSince(readReplica(), before);
            EXPECT_EQ(changes ? QString() : changes.error().code, QString::fromLatin1(c.code));
            if (changes) {
                EXPECT_EQ(entities(*changes), c.changes);
            }
        });
    }
}

// A family whose current form and changes are given as they are, to reach the delta's own rules.
sync::CanonicalMap deltaScriptedChange(const char* unit, const char* action) {
    return sync::CanonicalMap{
        {QStringLiteral("entity"), QStringLiteral("income_fee_preferences")},
        {QStringLiteral("key"), sync::CanonicalMap{{QStringLiteral("id"), QStringLiteral("p1")}}},
        {QStringLiteral("unit"), QString::fromLatin1(unit)},
        {QStringLiteral("action"), QString::fromLatin1(action)},
        {QStringLiteral("value"), QString::fromLatin1(action) == u"set"
                                      ? sync::CanonicalValue(sync::CanonicalMap{})
                                      : sync::CanonicalValue()},
        {QStringLiteral("blobs"), sync::CanonicalList{}}};
}

CanonicalReplicaSnapshotV1 deltaScriptedReplica(sync::CanonicalList current,
                                                sync::CanonicalList since) {
    ReplicaFamilyV1 family;
    family.name = QStringLiteral("incomeDefaults");
    family.currentChanges =
        [current](const ReplicaFamilyValueV1&) -> ReplicaResultV1<sync::CanonicalList> {
        return current;
    };
    family.changesSince = [since](const ReplicaFamilyValueV1&, const ReplicaFamilyValueV1&,
                                  bool) -> ReplicaResultV1<sync::CanonicalList> { return since; };
    return CanonicalReplicaSnapshotV1(
        data::testing::scopeId("01890a5d-ac96-774b-bcce-b302099a80c0"),
        std::make_shared<const ReplicaFamilyRegistryV1>(QList<ReplicaFamilyV1>{family}),
        {{QStringLiteral("incomeDefaults"), ReplicaFamilyValueV1::of(0)}});
}

TEST(CanonicalReplicaDeltaV1RulesTest, ProvesEachDeletionOnce) {
    const auto set = deltaScriptedChange("configuration", "set");
    const auto deleted = deltaScriptedChange("configuration", "delete");
    const auto otherDeleted = deltaScriptedChange("record", "delete");
    const auto ownProof = deltaScriptedChange("removal", "set");
    struct Case {
        const char* name;
        sync::CanonicalList previous;
        sync::CanonicalList since;
        const char* code;
        qsizetype changes;
    };
    const Case cases[] = {
        {"a deletion proven by the delta", {set}, {deleted}, "", 2},
        {"a deletion the family proves itself", {set}, {deleted, ownProof}, "", 2},
        {"a deletion of a unit that was never set",
         {},
         {deleted},
         "replica_removal_original_missing",
         0},
        {"two deletions of one record",
         {set, deltaScriptedChange("record", "set")},
         {deleted, otherDeleted},
         "replica_delta_identity_collision",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previous = deltaScriptedReplica(c.previous, {});
        const auto current = deltaScriptedReplica({}, c.since);
        const auto changes = CanonicalReplicaDeltaV1::changesSince(current, previous);
        EXPECT_EQ(changes ? QString() : changes.error().code, QString::fromLatin1(c.code));
        if (changes) {
            EXPECT_EQ(changes->size(), c.changes);
        }
    }
}

}  // namespace
}  // namespace corvel::workflows
