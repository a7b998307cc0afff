#include "corvel_workflows/replica/canonical_replica_references_v1.h"

#include "corvel_workflows/tests/replica/replica_money_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

class CanonicalReplicaReferencesV1Test : public testing::ReplicaWorkspaceTest {
protected:
    // The code validate gives the replica the database now holds; empty when it passes.
    QString validated() {
        const auto replica = readReplica();
        const auto checked = CanonicalReplicaReferencesV1::validate(replica);
        return checked ? QString() : checked.error().code;
    }
};

TEST_F(CanonicalReplicaReferencesV1Test, RecordsCoverEveryCountedRow) {
    linkStay(1, 1);
    const auto replica = readReplica();
    const auto records = CanonicalReplicaReferencesV1::records(replica);
    ASSERT_TRUE(records.has_value()) << records.error().code.toStdString();
    qint64 counted = 0;
    const auto counts = replica.tableRecordCounts();
    for (const auto& count : counts.value()) {
        counted += count.records;
    }
    EXPECT_EQ(records->size(), counted);
    EXPECT_EQ(validated(), QString());
}

TEST_F(CanonicalReplicaReferencesV1Test, RefusesBrokenReferencesByTheirRule) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    };
    const QString expense = expenseId.text();
    const QString category = categoryId.text();
    const Case cases[] = {
        {"category row deleted",
         [&] {
             tamper(QStringLiteral("DELETE FROM expense_categories WHERE id = '%1'")
                        .arg(category)
                        .toUtf8());
         },
         "replica_reference_missing:expenses:category_id"},
        {"link saw revision 1 of a stay without extension", [&] { linkStay(1, 1); }, ""},
        {"link saw revision 2 of a stay without extension", [&] { linkStay(1, 2); },
         "expense_link_source_not_observed"},
        {"stay row deleted",
         [&] {
             linkStay(1, 1);
             tamper(
                 QStringLiteral("DELETE FROM stays WHERE id = '%1'").arg(stayId.text()).toUtf8());
         },
         "replica_reference_missing:expense_stay_links:stay_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rolledBack([&] {
            c.arrange();
            EXPECT_EQ(validated(), QString::fromLatin1(c.code));
        });
    }
}

TEST_F(CanonicalReplicaReferencesV1Test, ListingPlatformLabelsConflictOnlyWhileActive) {
    const auto insert = [&](const char* label, const char* archivedAt) {
        ok(
            db().run("INSERT INTO property_listing_platforms(id,portfolio_id,property_id,"
                     "platform_key,display_label,is_custom,version,created_at,updated_at,"
                     "archived_at) VALUES(?,?,?,?,?,1,1,?,?,?)",
                     ids.next().text(), portfolio.text(), listingId.text(),
                     QStringLiteral("custom:") + ids.next().text(), QString::fromLatin1(label),
                     QString::fromLatin1(replicaAt), QString::fromLatin1(replicaAt),
                     QString::fromLatin1(archivedAt)));
    };
    insert("Lake House", "2025-04-11T00:00:00.000Z");
    insert("lake house", "2025-04-12T00:00:00.000Z");
    rolledBack([&] {
        tamper(
            "UPDATE property_listing_platforms SET archived_at = NULL WHERE display_label = "
            "'lake house'");
        EXPECT_EQ(validated(), QString());
        tamper("UPDATE property_listing_platforms SET archived_at = NULL");
        EXPECT_EQ(validated(), QStringLiteral("replica_listing_platform_slot_conflict"));
    });
}
TEST_F(CanonicalReplicaReferencesV1Test, GroupsStayReferencedThroughIdsAndJson) {
    const QSet<QString> group{groupId.text()};
    const auto withoutGroup = [&] {
        tamper(
            QStringLiteral("DELETE FROM property_group_lifecycle_extensions WHERE "
                           "property_group_id = '%1'; DELETE FROM property_groups WHERE id = '%1'")
                .arg(groupId.text())
                .toUtf8());
        const auto checked =
            CanonicalReplicaReferencesV1::requireUnreferencedGroups(readReplica(), group);
        return checked ? QString() : checked.error().code;
    };
    EXPECT_TRUE(CanonicalReplicaReferencesV1::requireUnreferencedGroups(readReplica(), {}));
    // The group's own metadata still names it.
    EXPECT_EQ(
        CanonicalReplicaReferencesV1::requireUnreferencedGroups(readReplica(), group).error().code,
        QStringLiteral("scope_removal_references_remain"));
    rolledBack([&] { EXPECT_EQ(withoutGroup(), QString()); });
    created({.categoryId = categoryId,
             .target = domain::ExpenseTargetSnapshot::propertyGroup(groupId),
             .allocationState = domain::ExpenseAllocationState::retainedShared});
    rolledBack(
        [&] { EXPECT_EQ(withoutGroup(), QStringLiteral("scope_removal_references_remain")); });
}

class CanonicalReplicaMoneyReferencesTest : public testing::ReplicaMoneyTest {
protected:
    QString validated() {
        const auto checked = CanonicalReplicaReferencesV1::validate(readReplica());
        return checked ? QString() : checked.error().code;
    }
};

TEST_F(CanonicalReplicaMoneyReferencesTest, MoneyRowsFindWhatTheyNameInTheReplica) {
    seedMoney();
    seedMortgages();
    ASSERT_EQ(validated(), QString());
    const QString elsewhere = ids.next().text();
    struct Case {
        const char* name;
        QString sql;
        const char* code;
    };
    const Case cases[] = {
        {"reimbursed expense deleted",
         QStringLiteral("DELETE FROM expenses WHERE id = '%1'").arg(expenseId.text()),
         "replica_reimbursement_source_missing"},
        {"import mapping moved to an unknown listing",
         QStringLiteral("UPDATE import_listing_mappings SET property_id = '%1'; UPDATE "
                        "import_rows SET property_id = '%1' WHERE property_id IS NOT NULL")
             .arg(elsewhere),
         "replica_reference_missing:import_listing_mappings:property_id"},
        {"mortgage obligation on an unknown listing",
         QStringLiteral("UPDATE mortgage_obligations SET property_id = '%1'").arg(elsewhere),
         "replica_reference_missing:mortgage_obligations:property_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rolledBack([&] {
            tamper(c.sql.toUtf8());
            EXPECT_EQ(validated(), QString::fromLatin1(c.code));
        });
    }
}

TEST_F(CanonicalReplicaMoneyReferencesTest, AMortgageCostIsReimbursedOnlyWhileItsRecordExists) {
    seedMortgages();
    const auto annual =
        domain::ReimbursementSourceKey::create(
            portfolio, data::testing::mgId(data::testing::mgAnnual), listingId,
            domain::ReimbursementSourceKind::annualCost, QStringLiteral("property_tax"))
            .value();
    seedReimbursements({reimbursedExpense(), annual});
    ASSERT_EQ(validated(), QString());
    rolledBack([&] {
        tamper(QStringLiteral("DELETE FROM mortgage_confirmations; DELETE FROM "
                              "mortgage_record_revisions WHERE record_id = '%1'; DELETE FROM "
                              "mortgage_records WHERE id = '%1'")
                   .arg(QString::fromLatin1(data::testing::mgAnnual))
                   .toUtf8());
        EXPECT_EQ(validated(), QStringLiteral("replica_reimbursement_source_missing"));
    });
}

// Families of bare records, to reach the rules that stored rows cannot break.
class ReferenceRecordsFamily {
public:
    static ReplicaFamilyV1 of(const char* name, const char* table, QList<sync::CanonicalMap> rows) {
        ReplicaFamilyV1 family;
        family.name = QString::fromLatin1(name);
        const auto changes = [table, rows] {
            sync::CanonicalList list;
            for (const auto& row : rows) {
                list.append(sync::CanonicalMap{
                    {QStringLiteral("entity"), QString::fromLatin1(table)},
                    {QStringLiteral("key"),
                     sync::CanonicalMap{{QStringLiteral("id"), row.value(QStringLiteral("id"))}}},
                    {QStringLiteral("unit"), QStringLiteral("record")},
                    {QStringLiteral("action"), QStringLiteral("set")},
                    {QStringLiteral("value"), row},
                    {QStringLiteral("blobs"), sync::CanonicalList{}}});
            }
            return list;
        }();
        family.currentChanges =
            [changes](const ReplicaFamilyValueV1&) -> ReplicaResultV1<sync::CanonicalList> {
            return changes;
        };
        family.referenceRecords =
            [changes](
                const ReplicaFamilyValueV1&) -> ReplicaResultV1<QList<ReplicaReferenceRecordV1>> {
            QList<ReplicaReferenceRecordV1> records;
            for (const auto& change : changes) {
                const auto& map = *change.toObject();
                records.append({*replicaTextV1(map, QStringLiteral("entity")),
                                *replicaObjectV1(map, QStringLiteral("key")),
                                *replicaObjectV1(map, QStringLiteral("value"))});
            }
            return records;
        };
        return family;
    }
};

TEST(CanonicalReplicaReferencesV1RulesTest, NullReferencesPointNowhere) {
    const auto expense = [](sync::CanonicalValue category) {
        return sync::CanonicalMap{{QStringLiteral("id"), QStringLiteral("e1")},
                                  {QStringLiteral("category_id"), category},
                                  {QStringLiteral("portfolio_id"), sync::CanonicalValue()}};
    };
    const auto category = [](const char* id) {
        return sync::CanonicalMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                                  {QStringLiteral("portfolio_id"), sync::CanonicalValue()}};
    };
    struct Case {
        const char* name;
        QList<sync::CanonicalMap> expenses;
        QList<sync::CanonicalMap> categories;
        const char* code;
    };
    const Case cases[] = {
        {"no category", {expense(sync::CanonicalValue())}, {}, ""},
        {"its category", {expense(QStringLiteral("c1"))}, {category("c1")}, ""},
        {"an absent category",
         {expense(QStringLiteral("c2"))},
         {category("c1")},
         "replica_reference_missing:expenses:category_id"},
        {"no category column",
         {sync::CanonicalMap{{QStringLiteral("id"), QStringLiteral("e1")},
                             {QStringLiteral("portfolio_id"), sync::CanonicalValue()}}},
         {},
         "replica_reference_column_missing:expenses:category_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto registry =
            std::make_shared<const ReplicaFamilyRegistryV1>(QList<ReplicaFamilyV1>{
                ReferenceRecordsFamily::of("expenses", "expenses", c.expenses),
                ReferenceRecordsFamily::of("categories", "expense_categories", c.categories)});
        const CanonicalReplicaSnapshotV1 replica(
            data::testing::scopeId("01890a5d-ac96-774b-bcce-b302099a80c0"), registry,
            {{QStringLiteral("expenses"), ReplicaFamilyValueV1::of(0)},
             {QStringLiteral("categories"), ReplicaFamilyValueV1::of(0)}});
        const auto checked = CanonicalReplicaReferencesV1::validate(replica);
        EXPECT_EQ(checked ? QString() : checked.error().code, QString::fromLatin1(c.code));
    }
}

}  // namespace
}  // namespace corvel::workflows
