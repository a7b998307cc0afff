#pragma once

#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_workflows/replica/canonical_replica_snapshot_v1.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::workflows::testing {

// A fresh workspace with a dollar listing, a group, a supplies expense on the listing and a stay
// on it, read into replicas of the available families.
class ReplicaWorkspaceTest : public data::testing::ExpenseRepositoryTest {
protected:
    static constexpr char replicaAt[] = "2025-04-10T00:00:00.000Z";

    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        listingId = usdListing(QStringLiteral("Harbour flat"));
        groupId = group(QStringLiteral("Old town")).id;
        categoryId = builtInCategory("supplies");
        expenseId = created({.categoryId = categoryId,
                             .target = domain::ExpenseTargetSnapshot::property(listingId)})
                        .id;
        ok(
            db().run("INSERT INTO stays(id,portfolio_id,property_id,check_in_date,check_out_date,"
                     "accommodation_amount_minor,currency_code,source_kind,review_state,"
                     "nightly_breakdown_state,created_at,updated_at) VALUES(?,?,?,'2025-04-01',"
                     "'2025-04-04',30000,'USD','manual','pending','incomplete',?,?)",
                     stayId.text(), portfolio.text(), listingId.text(),
                     QString::fromLatin1(replicaAt), QString::fromLatin1(replicaAt)));
    }

    // Links the expense to the stay as version `version`, having seen the stay at `revision`.
    void linkStay(int version, int revision, const char* state = "linked") {
        ok(db().run("INSERT INTO expense_stay_links VALUES(?,?,?,?,?,?,?,?,?)", ids.next().text(),
                    portfolio.text(), expenseId.text(), stayId.text(), QString::fromLatin1(state),
                    version, revision, ids.next().text(), QString::fromLatin1(replicaAt)));
    }

    // Runs a statement past the schema's guards, as a person with `sqlite3` could: inside the
    // caller's open savepoint, with foreign keys deferred and the triggers and indexes dropped
    // until the caller rolls back.
    void tamper(QByteArrayView sql) {
        ok(db().run("PRAGMA defer_foreign_keys = ON"));
        for (const QString& trigger :
             query("SELECT name FROM sqlite_master WHERE type = 'trigger'")) {
            ok(db().run(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger).toUtf8()));
        }
        for (const QString& index :
             query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
            ok(db().run(QStringLiteral("DROP INDEX \"%1\"").arg(index).toUtf8()));
        }
        for (const auto& statement : QByteArray(sql.data(), sql.size()).split(';')) {
            if (!statement.trimmed().isEmpty()) {
                ok(db().run(statement));
            }
        }
    }

    // Deletes the audit events the repositories wrote: their family is not one this build reads,
    // and a capture refuses to take it as empty. The table's guards are put back as they were.
    void clearHistory() {
        QList<QByteArray> guards;
        ok(db().query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
                      "'audit_events'")
               .value()
               .forEach([&](const auto& row) { guards.append(row.columnText(0).toUtf8()); }));
        for (const QString& trigger : query("SELECT name FROM sqlite_master WHERE type = "
                                            "'trigger' AND tbl_name = 'audit_events'")) {
            ok(db().run(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger).toUtf8()));
        }
        ok(db().run("DELETE FROM audit_events"));
        for (const auto& guard : guards) {
            ok(db().run(guard));
        }
    }

    // Runs `body` in a savepoint that is rolled back afterwards, whatever it wrote.
    template <class Body>
    void rolledBack(Body&& body) {
        ok(db().run("SAVEPOINT replica_case"));
        body();
        ok(db().run("ROLLBACK TO replica_case"));
        ok(db().run("RELEASE replica_case"));
    }

    // Every registered family as the database holds it, unvalidated.
    QHash<QString, ReplicaFamilyValueV1> readFamilies(
        const std::shared_ptr<const ReplicaFamilyRegistryV1>& registry) {
        QHash<QString, ReplicaFamilyValueV1> families;
        for (const auto& family : registry->families()) {
            auto value = family.capture(*gateway, portfolio);
            if (!value) {
                throw std::runtime_error(family.name.toStdString() + ": " +
                                         value.error().code.toStdString());
            }
            families.insert(family.name, *value);
        }
        return families;
    }

    CanonicalReplicaSnapshotV1 readReplica(const std::shared_ptr<const ReplicaFamilyRegistryV1>&
                                               registry = availableReplicaFamiliesV1()) {
        return CanonicalReplicaSnapshotV1(portfolio, registry, readFamilies(registry));
    }

    domain::DomainId listingId = portfolio;
    domain::DomainId groupId = portfolio;
    domain::DomainId categoryId = portfolio;
    domain::DomainId expenseId = portfolio;
    domain::DomainId stayId = ids.next();
};

}  // namespace corvel::workflows::testing
