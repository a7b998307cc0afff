#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;

// The session and request ids of a message that is only built, never sent.
QString stagingProbeId() {
    return QString(64, u'0');
}

}  // namespace

SyncStore::PreparedIncomingOperation SyncStore::prepareIncomingOperation(
    const SyncIdentity& identity, const sync::CanonicalMap& signedOperation) {
    const sync::CanonicalMap frozen = freeze(signedOperation);
    protocolCheck(sync::validateWireType(u"signed_operation", frozen));
    sync::ProtocolOperation op =
        protocolValue(sync::ProtocolOperation::create(frozen.value(u"operation"_s)));
    // Before the transport probe, whose envelope would refuse another scope as a format failure.
    requireSync(op.environment() == identity.environment() && op.channel() == identity.channel(),
                "wrong_scope");
    checkTransport(identity, frozen);
    QByteArray signedBytes = bytes(frozen);
    QByteArray unsignedBytes = bytes(op.value());
    QString digest = protocolValue(sync::contentDigest(u"signed_operation", frozen));
    (void)op.id();
    return PreparedIncomingOperation{std::move(digest), std::move(op), frozen,
                                     std::move(signedBytes), std::move(unsignedBytes)};
}

void SyncStore::checkTransport(const SyncIdentity& identity,
                               const sync::CanonicalMap& signedOperation) {
    const sync::CanonicalMap probe{
        {u"wire"_s, QString::fromLatin1(sync::kProtocolIdentifier)},
        {u"channel"_s, identity.channel()},
        {u"environment"_s, identity.environment()},
        {u"sender"_s, identity.device()},
        {u"session"_s, stagingProbeId()},
        {u"request"_s, stagingProbeId()},
        {u"kind"_s, u"operations"_s},
        {u"body"_s, sync::CanonicalMap{{u"items"_s, sync::CanonicalList{signedOperation}}}},
    };
    (void)protocolValue(sync::decodeMessage(bytes(probe)));
}

void SyncStore::transportable(const sync::CanonicalMap& signedOperation) const {
    checkTransport(identity(), signedOperation);
}

QString SyncStore::storedSignedDigest(QByteArrayView signedBytes) {
    return protocolValue(sync::contentDigest(u"signed_operation",
                                             protocolValue(sync::decodeCanonical(signedBytes))));
}

QString SyncStore::storedUnsignedDigest(QByteArrayView unsignedBytes) {
    return protocolValue(
        sync::contentDigest(u"operation", protocolValue(sync::decodeCanonical(unsignedBytes))));
}

QString SyncStore::stage(const OwnerCallContext& context,
                         const sync::CanonicalMap& signedOperation) {
    const PreparedIncomingOperation prepared =
        prepareIncomingOperation(identity(), signedOperation);
    const sync::ProtocolOperation& op = prepared.op;
    scope(op);
    const QString sequence = sequenceText(op.sequence());
    transaction(context, [&](const OwnerCallContext&) {
        scope(op);
        verifyOperation(prepared.signedOperation);
        requireClock(op);

        const QList<SqlRow> existing = query(
            "SELECT * FROM bw_sync_operations WHERE origin=? AND seq=?", {op.origin(), sequence});
        if (!existing.isEmpty()) {
            const SqlRow& row = existing.front();
            requireSync(row.text(u"id") == op.id(), "origin_equivocation");
            requireSync(row.isNull(u"signed") ||
                            storedSignedDigest(row.bytes(u"signed")) == prepared.digest,
                        "origin_equivocation");
            return;
        }
        requireSync(op.origin() != identity().origin(), "unknown_local_operation");

        sqlite::Connection& connection = database().connection();
        journal::insert(connection, op, false, prepared.signedOperation, prepared.signedBytes,
                        prepared.unsignedBytes);
        if (op.value().contains(u"mutation_batch"_s)) {
            journal::checkAtomicCapacity(connection, op);
        }

        std::uint64_t staged = sequenceValue(origin(op.origin()).staged);
        while (!query("SELECT id FROM bw_sync_operations WHERE origin=? AND seq=?",
                      {op.origin(), sequenceText(nextSequence(staged))})
                    .isEmpty()) {
            staged = nextSequence(staged);
        }
        sql("UPDATE bw_sync_origins SET staged=? WHERE origin=?",
            {sequenceText(staged), op.origin()});
    });
    return op.id();
}

bool SyncStore::restoreCoveredOperation(const OwnerCallContext& context,
                                        const sync::CanonicalMap& signedOperation) {
    const PreparedIncomingOperation prepared =
        prepareIncomingOperation(identity(), signedOperation);
    const sync::ProtocolOperation& op = prepared.op;
    scope(op);
    const std::uint64_t sequence = op.sequence();
    bool restored = false;
    transaction(context, [&](const OwnerCallContext&) {
        verifyOperation(prepared.signedOperation);
        requireClock(op);

        const QList<SqlRow> existing =
            query("SELECT id FROM bw_sync_operations WHERE origin=? AND seq=?",
                  {op.origin(), sequenceText(sequence)});
        if (!existing.isEmpty()) {
            requireSync(existing.front().text(u"id") == op.id(), "origin_equivocation");
            return;
        }
        const OriginRow row = origin(op.origin());
        const std::uint64_t applied = sequenceValue(row.applied);
        if (sequence > applied) {
            return;
        }
        if (sequence == applied) {
            requireSync(row.head == op.id(), "origin_chain_mismatch");
        } else {
            const QList<SqlRow> successor =
                query("SELECT unsigned FROM bw_sync_operations WHERE origin=? AND seq=?",
                      {op.origin(), sequenceText(sequence + 1)});
            requireSync(!successor.isEmpty(), "restoration_gap");
            const sync::ProtocolOperation next =
                journal::decodeResolutionInput(successor.front().bytes(u"unsigned"));
            requireSync(next.value().value(u"prev"_s) == sync::CanonicalValue(op.id()),
                        "restoration_gap");
        }

        sqlite::Connection& connection = database().connection();
        journal::insert(connection, op, false, prepared.signedOperation, prepared.signedBytes,
                        prepared.unsignedBytes);
        sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {op.id()});
        refreshPeersInside();
        foreignKeys();
        restored = true;
    });
    return restored;
}

}  // namespace corvel::data
