#include "corvel_workflows/replica/canonical_replica_writer_v1.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/group_scope_removal_v1.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_workflows/replica/canonical_replica_capture_v1.h"
#include "corvel_workflows/replica/canonical_replica_references_v1.h"
#include "corvel_workflows/replica/replica_family_registry_v1.h"

#include <QHash>
#include <QSet>

namespace corvel::workflows {

namespace {

[[noreturn]] void writerFail(const sync::SyncFailure& failure) {
    throw failure;
}

// The families each family runs as its dependents, in order: a family writes its own rows, runs
// these where their parents exist, then finishes. A family this build does not register keeps
// its place: its dependents run where it would have run them.
const QHash<QString, QStringList>& writerNesting() {
    static const QHash<QString, QStringList> nesting{
        {QStringLiteral("workspace"),
         {QStringLiteral("categories"), QStringLiteral("counterparties")}},
        {QStringLiteral("counterparties"),
         {QStringLiteral("incomeDefaults"), QStringLiteral("targets"), QStringLiteral("dateTags"),
          QStringLiteral("attachments"), QStringLiteral("savedAnalysis"),
          QStringLiteral("dashboards"), QStringLiteral("history")}},
        {QStringLiteral("attachments"),
         {QStringLiteral("imports"), QStringLiteral("taxOrganization"), QStringLiteral("taxReview"),
          QStringLiteral("mappings"), QStringLiteral("ocr")}},
        {QStringLiteral("ocr"), {QStringLiteral("review")}},
        {QStringLiteral("imports"),
         {QStringLiteral("income"), QStringLiteral("expenses"), QStringLiteral("nightOverrides"),
          QStringLiteral("rentalUse"), QStringLiteral("recurring"),
          QStringLiteral("reimbursements"), QStringLiteral("mortgages"), QStringLiteral("annual")}},
        {QStringLiteral("expenses"), {QStringLiteral("allocations")}},
    };
    return nesting;
}

struct WriterRun {
    data::PortfolioPersistenceGateway& gateway;
    data::SyncTransaction& transaction;
    const CanonicalReplicaSnapshotV1& snapshot;
    const CanonicalReplicaRemovalsV1& removals;

    void dependentsOf(const QString& name) {
        for (const auto& dependent : writerNesting().value(name)) {
            write(dependent);
        }
    }

    void write(const QString& name) {
        const auto* family = snapshot.registry().find(name);
        if (family == nullptr) {
            dependentsOf(name);
            return;
        }
        const auto& value = snapshot.family(name);
        if (!family->materialize) {
            // A family this build reads but cannot write: only an empty one is proven by the
            // final capture.
            auto changes = family->currentChanges(value);
            if (!changes) {
                writerFail(changes.error());
            }
            if (!changes->isEmpty()) {
                writerFail(ReplicaFamilyRegistryV1::unregistered(name));
            }
            dependentsOf(name);
            return;
        }
        bool ran = false;
        family->materialize(gateway, transaction, snapshot.portfolioId(), value, removals.of(name),
                            [&] {
                                if (!ran) {
                                    ran = true;
                                    dependentsOf(name);
                                }
                            });
        if (!ran) {
            ran = true;
            dependentsOf(name);
        }
    }
};

}  // namespace

CanonicalReplicaSnapshotV1 CanonicalReplicaWriterV1::materialize(
    data::PortfolioPersistenceGateway& gateway, data::SyncTransaction& transaction,
    const CanonicalReplicaSnapshotV1& snapshot, const CanonicalReplicaRemovalsV1& removals) {
    if (!transaction.isActive()) {
        writerFail(sync::SyncFailure{QStringLiteral("transaction_ended")});
    }
    transaction.requireDatabase(gateway.database());
    if (auto validated = snapshot.validateCurrent(); !validated) {
        writerFail(validated.error());
    }
    for (const auto& family : removals.families()) {
        if (snapshot.registry().find(family) == nullptr ||
            !snapshot.registry().find(family)->materialize) {
            writerFail(ReplicaFamilyRegistryV1::unregistered(family));
        }
    }
    const auto groupScopes = removals.of(QStringLiteral("workspace"));
    if (!groupScopes.empty()) {
        QSet<QString> groups;
        for (const auto& removal : groupScopes.as<QList<data::GroupScopeRemovalV1>>()) {
            if (removal.removed().kind() == data::SharedScopeKind::groupRoot) {
                groups.insert(removal.removed().keyId().text());
            }
        }
        if (auto unreferenced =
                CanonicalReplicaReferencesV1::requireUnreferencedGroups(snapshot, groups);
            !unreferenced) {
            writerFail(unreferenced.error());
        }
    }

    WriterRun run{gateway, transaction, snapshot, removals};
    run.write(QStringLiteral("workspace"));

    auto captured = CanonicalReplicaCaptureV1::capture(gateway, snapshot.portfolioId(),
                                                       snapshot.sharedRegistry());
    if (!captured) {
        writerFail(captured.error());
    }
    const auto written = captured->currentDigest();
    const auto wanted = snapshot.currentDigest();
    if (!written || !wanted || *written != *wanted) {
        writerFail(sync::SyncFailure{QStringLiteral("complete_replica_materialization_mismatch")});
    }
    return std::move(*captured);
}

}  // namespace corvel::workflows
