#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>

#include <limits>
#include <stdexcept>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fields = canonical_fields;

// The decoded signed form of a staged row, which must be the operation the row names: applying
// it marks that row "applied".
SyncStore::DecodedSignedOperation applyDecodedRow(const SqlRow& row) {
    requireSync(!row.isNull(u"signed"), "journal_corrupt");
    SyncStore::DecodedSignedOperation decoded =
        SyncStore::decodeStoredSignedOperation(row.bytes(u"signed"));
    requireSync(decoded.op.id() == row.text(u"id") && decoded.op.origin() == row.text(u"origin") &&
                    sequenceText(decoded.op.sequence()) == row.text(u"seq"),
                "journal_corrupt");
    return decoded;
}

// Runs the caller's apply with a handle that is closed however the call ends.
ProjectionCommit applyThroughHandle(SyncStore& store, const OwnerCallContext& context,
                                    const SyncStore::IncomingApply& apply,
                                    const sync::ProtocolOperation& operation,
                                    const QList<UnitResolution>& resolutions) {
    SyncTransaction handle(store.database());
    struct Closer {
        SyncTransaction& handle;
        ~Closer() { handle.close(); }
    } closer{handle};
    return apply(context, handle, operation, resolutions);
}

void applyFinishPrepared(SyncStore& store, SyncStore::IncomingApplyCut* preparedCut,
                         const std::function<void()>& requirePreparedBinding) {
    if (preparedCut != nullptr) {
        preparedCut->requireAuthority(store);
    }
    if (requirePreparedBinding) {
        requirePreparedBinding();
    }
}

// The whole batch of a staged atomic member, applied in one callback call or not at all.
ApplyResult applyAtomic(SyncStore& store, const OwnerCallContext& context,
                        const sync::ProtocolOperation& member,
                        const SyncStore::IncomingApply& apply,
                        SyncStore::IncomingApplyCut* preparedCut,
                        const std::function<void()>& requirePreparedBinding) {
    const std::optional<journal::LoadedBatch> batch =
        journal::atomicRows(store.database().connection(), member);
    if (!batch) {
        return ApplyResult::waitingForParents;
    }
    for (const SqlRow& row : batch->rows) {
        requireSync(row.text(u"state") == u"staged", "partial_atomic_application");
    }
    const QList<sync::ProtocolOperation>& members = batch->command.members();
    if (!store.parentsReady(members.front())) {
        return ApplyResult::waitingForParents;
    }

    QList<SyncStore::DecodedSignedOperation> decoded;
    decoded.reserve(batch->rows.size());
    for (const SqlRow& row : batch->rows) {
        decoded.append(applyDecodedRow(row));
    }
    for (qsizetype index = 0; index < members.size(); ++index) {
        // The rows are in sequence order, as are the command's members.
        requireSync(decoded.at(index).op.id() == members.at(index).id(), "journal_corrupt");
        store.verifyOperation(decoded.at(index).signedOperation);
        store.requireClock(members.at(index));
        store.verifyClockStep(members.at(index));
        if (!journal::blobsReady(store.files(), members.at(index))) {
            return ApplyResult::waitingForBlobs;
        }
    }

    QList<QList<UnitResolution>> resolved;
    QList<UnitResolution> concatenated;
    resolved.reserve(members.size());
    for (const sync::ProtocolOperation& operation : members) {
        resolved.append(store.resolutions(operation));
        concatenated.append(resolved.back());
    }
    if (preparedCut != nullptr) {
        preparedCut->requireCurrent(store);
    }
    const ProjectionCommit commit =
        applyThroughHandle(store, context, apply, batch->command, concatenated);

    QHash<QString, QStringList> expandedAtomic;
    for (qsizetype index = 0; index < members.size(); ++index) {
        const sync::ProtocolOperation& operation = members.at(index);
        store.recordResolution(operation, commit, resolved.at(index), &expandedAtomic);
        store.sql("DELETE FROM bw_sync_issues WHERE operation_id=?", {operation.id()});
        store.sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {operation.id()});
    }
    const sync::ProtocolOperation& last = members.back();
    store.sql("UPDATE bw_sync_origins SET applied=?,head=? WHERE origin=?",
              {sequenceText(last.sequence()), last.id(), last.origin()});
    store.refreshPeersInside();
    for (const SyncStore::DecodedSignedOperation& entry : decoded) {
        store.verifyOperation(entry.signedOperation);
    }
    store.foreignKeys();
    applyFinishPrepared(store, preparedCut, requirePreparedBinding);
    return ApplyResult::applied;
}

// The journalled operation at (origin, sequence), which must be there.
sync::ProtocolOperation applyJournalled(SyncStore& store, const QString& origin,
                                        std::uint64_t sequence) {
    const QList<SqlRow> rows =
        store.query("SELECT unsigned FROM bw_sync_operations WHERE origin=? AND seq=?",
                    {origin, sequenceText(sequence)});
    requireSync(!rows.isEmpty(), "missing_applied_proof");
    return journal::decodeResolutionInput(rows.front().bytes(u"unsigned"));
}

}  // namespace

SyncStore::DecodedSignedOperation SyncStore::decodeStoredSignedOperation(
    QByteArrayView signedBytes) {
    const sync::CanonicalValue value = protocolValue(sync::decodeCanonical(signedBytes));
    protocolCheck(sync::validateWireType(u"signed_operation", value));
    const sync::CanonicalMap signedOperation = protocolValue(sync::object(value));
    sync::ProtocolOperation op =
        protocolValue(sync::ProtocolOperation::create(signedOperation.value(u"operation"_s)));
    (void)op.id();
    (void)op.changesByUnit();
    return DecodedSignedOperation{std::move(op), signedOperation};
}

bool SyncStore::internalAtomicPredecessor(const sync::ProtocolOperation& operation,
                                          const sync::ProtocolOperation& parent) {
    const sync::CanonicalValue* own = operation.value().find(u"mutation_batch"_s);
    const sync::CanonicalValue* other = parent.value().find(u"mutation_batch"_s);
    if (own == nullptr || other == nullptr || !own->isObject() || !other->isObject()) {
        return false;
    }
    const sync::CanonicalMap& ownBatch = *own->toObject();
    const sync::CanonicalMap& otherBatch = *other->toObject();
    const bool sameBatch = ownBatch.value(u"start"_s) == otherBatch.value(u"start"_s) &&
                           ownBatch.value(u"digest"_s) == otherBatch.value(u"digest"_s) &&
                           ownBatch.value(u"count"_s) == otherBatch.value(u"count"_s);
    return sameBatch && operation.origin() == parent.origin() &&
           parent.sequence() < std::numeric_limits<std::uint64_t>::max() &&
           operation.sequence() == parent.sequence() + 1 &&
           operation.value().value(u"prev"_s) == sync::CanonicalValue(parent.id());
}

bool SyncStore::parentsReady(const sync::ProtocolOperation& operation,
                             bool verifiedInitialHistory) {
    const OriginRow row = origin(operation.origin());
    // A journalled sequence is positive, so sequence - 1 does not wrap.
    if (operation.firstSequence() - 1 != sequenceValue(row.applied)) {
        return false;
    }
    const sync::CanonicalValue prev = operation.value().value(u"prev"_s);
    const sync::CanonicalValue head =
        row.head ? sync::CanonicalValue(*row.head) : sync::CanonicalValue();
    requireSync(prev == head, "origin_chain_mismatch");
    if (row.head) {
        const QList<SqlRow> rows =
            query("SELECT unsigned FROM bw_sync_operations WHERE id=?", {*row.head});
        if (rows.isEmpty()) {
            throw std::runtime_error("the origin's head is not in the journal");
        }
        const sync::ProtocolOperation previous =
            journal::decodeResolutionInput(rows.front().bytes(u"unsigned"));
        const int order = protocolValue(sync::compareClock(
            fields::map(operation.value(), u"clock"_s), fields::map(previous.value(), u"clock"_s)));
        requireSync(order > 0, "clock_regressed");
    }

    const sync::VersionVector& context = operation.context();
    for (auto entry = context.cbegin(); entry != context.cend(); ++entry) {
        if (sequenceValue(origin(entry.key()).applied) < entry.value()) {
            return false;
        }
        const sync::ProtocolOperation parent = applyJournalled(*this, entry.key(), entry.value());
        if (!(verifiedInitialHistory && internalAtomicPredecessor(operation, parent))) {
            const sync::CanonicalValue* batch = parent.value().find(u"mutation_batch"_s);
            if (batch != nullptr) {
                const sync::CanonicalMap metadata = protocolValue(sync::object(*batch));
                requireSync(metadata.value(u"index"_s) == metadata.value(u"count"_s),
                            "partial_atomic_checkpoint");
            }
        }
        const sync::VersionVector& parentContext = parent.context();
        for (auto inner = parentContext.cbegin(); inner != parentContext.cend(); ++inner) {
            requireSync(context.value(inner.key(), 0) >= inner.value(), "nontransitive_context");
        }
    }
    verifyClockStep(operation);
    return true;
}

ApplyResult SyncStore::applyIncoming(const OwnerCallContext& context, const QString& operationId,
                                     const IncomingApply& apply, IncomingApplyCut* preparedCut,
                                     const std::function<void()>& requirePreparedBinding) {
    if (!apply) {
        throw std::invalid_argument("an incoming apply needs its callback");
    }
    ApplyResult result = ApplyResult::duplicate;
    transaction(context, [&](const OwnerCallContext& inner) {
        const QList<SqlRow> rows =
            query("SELECT * FROM bw_sync_operations WHERE id=?", {operationId});
        requireSync(!rows.isEmpty(), "operation_missing");
        if (preparedCut != nullptr) {
            preparedCut->requireCurrent(*this);
        }
        const SqlRow& row = rows.front();
        if (row.text(u"state") != u"staged") {
            result = ApplyResult::duplicate;
            return;
        }
        const DecodedSignedOperation decoded = applyDecodedRow(row);
        const sync::ProtocolOperation& op = decoded.op;
        verifyOperation(decoded.signedOperation);
        requireClock(op);
        requireSync(!op.value().contains(u"initial_batch"_s),
                    "initial_batch_requires_atomic_install");
        if (op.value().contains(u"mutation_batch"_s)) {
            result = applyAtomic(*this, inner, op, apply, preparedCut, requirePreparedBinding);
            return;
        }
        if (!parentsReady(op)) {
            result = ApplyResult::waitingForParents;
            return;
        }
        if (!journal::blobsReady(files(), op)) {
            result = ApplyResult::waitingForBlobs;
            return;
        }
        const QList<UnitResolution> resolved = resolutions(op);
        if (preparedCut != nullptr) {
            preparedCut->requireCurrent(*this);
        }
        const ProjectionCommit commit = applyThroughHandle(*this, inner, apply, op, resolved);
        recordResolution(op, commit, resolved);
        sql("DELETE FROM bw_sync_issues WHERE operation_id=?", {op.id()});
        sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {op.id()});
        sql("UPDATE bw_sync_origins SET applied=?,head=? WHERE origin=?",
            {sequenceText(op.sequence()), op.id(), op.origin()});
        refreshPeersInside();
        verifyOperation(decoded.signedOperation);
        foreignKeys();
        applyFinishPrepared(*this, preparedCut, requirePreparedBinding);
        result = ApplyResult::applied;
    });
    if (result == ApplyResult::applied) {
        d_->changed();
    }
    return result;
}

}  // namespace corvel::data
