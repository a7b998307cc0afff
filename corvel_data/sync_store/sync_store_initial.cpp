#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/batches/initial_journal_history.h"

#include <QHash>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fields = canonical_fields;

// One initial operation as the preparation leaves it: decoded, checked for transport, its bytes
// computed once and, for a baseline operation, its unit resolutions.
struct InitialOriginal {
    sync::ProtocolOperation op;
    std::optional<QList<UnitResolution>> resolutions;
    sync::CanonicalMap signedOperation;
    QByteArray signedBytes;
    QByteArray unsignedBytes;
};

struct InitialEvidence {
    QByteArray bytes;
    sync::CanonicalMap row;
};

struct InitialPreparation {
    QList<sync::CanonicalMap> clocks;
    QList<InitialEvidence> evidence;
    QList<sync::ProtocolOperation> operations;
    QList<InitialOriginal> originals;
};

sync::ProtocolOperation initialOperation(const sync::CanonicalValue& record) {
    sync::ProtocolOperation op = protocolValue(sync::ProtocolOperation::create(record));
    (void)op.id();
    (void)op.generation();
    (void)op.changesByUnit();
    return op;
}

InitialOriginal initialInsert(const SyncIdentity& identity,
                              const sync::CanonicalMap& signedOperation) {
    const sync::CanonicalMap frozen = SyncStore::freeze(signedOperation);
    sync::ProtocolOperation op = initialOperation(frozen.value(u"operation"_s));
    SyncStore::checkTransport(identity, frozen);
    InitialOriginal original{op, std::nullopt, frozen, SyncStore::bytes(frozen),
                             SyncStore::bytes(op.value())};
    if (op.value().contains(u"initial_batch"_s)) {
        QList<UnitResolution> resolved;
        const QMap<QString, sync::CanonicalMap>& byUnit = op.changesByUnit();
        for (auto it = byUnit.cbegin(); it != byUnit.cend(); ++it) {
            resolved.append(UnitResolution{it.key(), op, it.value(), QStringList{op.id()}});
        }
        original.resolutions = std::move(resolved);
    }
    return original;
}

InitialPreparation prepareInitialReplica(const SyncIdentity& identity,
                                         const QList<sync::CanonicalMap>& signedOperations,
                                         const QList<sync::CanonicalMap>& clockProofs,
                                         const QList<sync::CanonicalMap>& evidence) {
    InitialPreparation prepared;
    prepared.originals.reserve(signedOperations.size());
    prepared.operations.reserve(signedOperations.size());
    for (const sync::CanonicalMap& signedOperation : signedOperations) {
        InitialOriginal original = initialInsert(identity, signedOperation);
        prepared.operations.append(original.op);
        prepared.originals.append(std::move(original));
    }
    // The first copy carries only other devices' histories; this origin starts empty.
    for (const sync::ProtocolOperation& op : prepared.operations) {
        requireSync(op.origin() != identity.origin(), "initial_origin_invalid");
    }
    for (const sync::CanonicalMap& proof : clockProofs) {
        prepared.clocks.append(SyncStore::freeze(proof));
    }
    sync::CanonicalList rows;
    for (const sync::CanonicalMap& row : evidence) {
        const sync::CanonicalMap frozen = SyncStore::freeze(row);
        rows.append(frozen);
        prepared.evidence.append(
            InitialEvidence{SyncStore::bytes(frozen.value(u"record"_s)), frozen});
    }
    sync::InitialJournalHistory::Options options;
    options.requireOrdered = true;
    (void)protocolValue(sync::InitialJournalHistory::verify(prepared.operations, options));
    protocolCheck(sync::InitialJournalHistory::verifyResolutionCoverage(prepared.operations, rows));
    return prepared;
}

}  // namespace

ProjectionCommit SyncStore::initializeReplica(const OwnerCallContext& context,
                                              const QList<sync::CanonicalMap>& clockProofs,
                                              const InitialProjection& project,
                                              const QList<sync::CanonicalMap>& signedOperations,
                                              const QList<sync::CanonicalMap>& evidence,
                                              const ResolutionVerifier& verifyResolution) {
    std::optional<InitialPreparation> preparedOrNone;
    try {
        preparedOrNone = prepareInitialReplica(identity(), signedOperations, clockProofs, evidence);
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        d_->remember(syncStoreFailureCause(std::current_exception()));
        failSync("transaction_failed");
    }
    const InitialPreparation& prepared = *preparedOrNone;

    std::optional<ProjectionCommit> commit;
    transaction(context, [&](const OwnerCallContext& inner) {
        requireSync(!d_->certificate().has_value() &&
                        query("SELECT id FROM bw_sync_operations LIMIT 1").isEmpty(),
                    "initial_requires_empty_journal");
        for (const SqlRow& row : query("SELECT * FROM bw_sync_origins")) {
            requireSync(
                row.text(u"applied") == u"0" && row.text(u"staged") == u"0" && row.isNull(u"head"),
                "initial_requires_empty_journal");
        }
        const QString membership = authority().currentMembership();
        for (const sync::CanonicalMap& proof : prepared.clocks) {
            retainClockProofInside(proof);
        }

        sqlite::Connection& connection = database().connection();
        for (const InitialOriginal& original : prepared.originals) {
            const sync::ProtocolOperation& op = original.op;
            scope(op);
            verifyOperation(original.signedOperation);
            requireClock(op);
            requireSync(parentsReady(op, true), "initial_history_gap");
            requireSync(journal::blobsReady(files(), op), "initial_blob_missing");
            journal::insert(connection, op, op.origin() == identity().origin(),
                            original.signedOperation, original.signedBytes, original.unsignedBytes);
            sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {op.id()});
            const QString seq = sequenceText(op.sequence());
            sql("UPDATE bw_sync_origins SET applied=?,staged=?,head=? WHERE origin=?",
                {seq, seq, op.id(), op.origin()});
        }

        {
            SyncTransaction handle(database());
            struct Closer {
                SyncTransaction& handle;
                ~Closer() { handle.close(); }
            } closer{handle};
            commit = project(inner, handle, prepared.operations);
        }

        for (const InitialOriginal& original : prepared.originals) {
            recordResolution(original.op, *commit, original.resolutions, nullptr, false);
        }

        QHash<QString, sync::ProtocolOperation> byId;
        for (const sync::ProtocolOperation& op : prepared.operations) {
            byId.insert(op.id(), op);
        }
        for (const InitialEvidence& pair : prepared.evidence) {
            const sync::CanonicalMap record = fields::map(pair.row, u"record"_s);
            QList<sync::ProtocolOperation> inputs;
            const sync::CanonicalValue ids = record.value(u"inputs"_s);
            if (const sync::CanonicalList* list = ids.toArray()) {
                for (const sync::CanonicalValue& id : *list) {
                    const QString* text = id.toString();
                    if (text == nullptr || !byId.contains(*text)) {
                        throw sync::ProtocolFormatError{u"initial_resolution_mismatch"_s};
                    }
                    inputs.append(*byId.constFind(*text));
                }
            }
            verifyResolution(record, inputs);
            sql("INSERT INTO bw_sync_resolutions VALUES (?,?,?)",
                {fields::text(pair.row, u"id"_s), fields::text(pair.row, u"operation"_s),
                 pair.bytes});
        }

        verifiedCommitted();
        refreshPeersInside();
        requireSync(authority().currentMembership() == membership, "trust_changed");
        foreignKeys();
    });
    d_->changed();
    return *commit;
}

}  // namespace corvel::data
