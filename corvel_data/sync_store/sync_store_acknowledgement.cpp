#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_sync_protocol/wire/version_vector.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;
using namespace Qt::Literals::StringLiterals;

// True when `a` (decimal text) is at most `b`.
bool acknowledgementAtMost(QStringView a, QStringView b) {
    return !sequenceLess(b, a);
}

// Deletes the delivery rows of every operation that each of its peers has applied and whose
// sequence each of those peers' applied prefixes covers; one peer behind keeps all its rows.
void acknowledgementRetireApplied(SyncStore& store) {
    store.sql(
        "    DELETE FROM bw_sync_delivery WHERE operation_id IN (\n"
        "      SELECT d.operation_id FROM bw_sync_delivery d\n"
        "      JOIN bw_sync_operations o ON o.id=d.operation_id\n"
        "      LEFT JOIN bw_sync_peer_prefixes p ON p.peer=d.peer AND p.origin=o.origin\n"
        "      GROUP BY d.operation_id\n"
        "      HAVING MIN(d.applied)=1 AND\n"
        "        SUM(CASE WHEN   p.applied IS NOT NULL AND\n"
        "  (length(o.seq)<length(p.applied) OR\n"
        "   (length(o.seq)=length(p.applied) AND o.seq<=p.applied))\n"
        " THEN 0 ELSE 1 END)=0\n"
        "    )\n"
        "  ");
}

// True when the peer has nothing left to receive: no undelivered row, no staged operation here,
// and its applied vector reaches every origin's applied pointer.
bool acknowledgementCoverageComplete(SyncStore& store, const QString& peer,
                                     const sync::VersionVector& applied) {
    if (!store.query("SELECT 1 FROM bw_sync_delivery WHERE peer=? AND applied=0 LIMIT 1", {peer})
             .isEmpty()) {
        return false;
    }
    if (!store.query("SELECT 1 FROM bw_sync_operations WHERE state='staged' LIMIT 1").isEmpty()) {
        return false;
    }
    for (const SqlRow& row : store.query("SELECT origin,applied FROM bw_sync_origins")) {
        if (applied.value(row.text(u"origin"), 0) < sequenceValue(row.text(u"applied"))) {
            return false;
        }
    }
    return true;
}

// The id of the peer's retry completion record; a new dataset starts a new record.
QString acknowledgementRetryCompletionId(const SyncStore& store, const QString& peer) {
    return fields::digest(u"initial_retry",
                          sync::CanonicalValue(sync::CanonicalMap{
                              {u"peer"_s, peer}, {u"dataset"_s, store.datasetGeneration()}}));
}

std::optional<sync::CanonicalMap> acknowledgementRetryCompletion(SyncStore& store,
                                                                 const QString& peer) {
    const QList<SqlRow> rows = store.query("SELECT record FROM bw_sync_runs WHERE id=?",
                                           {acknowledgementRetryCompletionId(store, peer)});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return SyncStore::object(rows.front().bytes(u"record"));
}

void acknowledgementUpsertRetry(SyncStore& store, const QVariantList& values) {
    store.sql(
        "INSERT INTO bw_sync_peer_retry VALUES (?,?,?,?) ON CONFLICT(peer) DO UPDATE SET "
        "attempts=excluded.attempts,due=excluded.due,failure=excluded.failure",
        values);
}

void acknowledgementUpsertRun(SyncStore& store, const QString& id,
                              const sync::CanonicalMap& record) {
    store.sql(
        "INSERT INTO bw_sync_runs VALUES (?,?) ON CONFLICT(id) DO UPDATE SET "
        "record=excluded.record",
        {id, SyncStore::bytes(record)});
}

void acknowledgementHex(const QString& value) {
    protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(value)));
}

struct TransferRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

QList<TransferRange> acknowledgementRanges(const sync::CanonicalList& list) {
    QList<TransferRange> ranges;
    for (const sync::CanonicalValue& item : list) {
        const sync::CanonicalMap range = protocolValue(sync::object(item));
        ranges.append(
            TransferRange{protocolValue(sync::unsignedDecimal(range.value(u"offset"_s))),
                          protocolValue(sync::unsignedDecimal(range.value(u"length"_s)))});
    }
    return ranges;
}

sync::CanonicalList acknowledgementRangeList(const QList<TransferRange>& ranges) {
    sync::CanonicalList list;
    for (const TransferRange& range : ranges) {
        list.append(sync::CanonicalMap{{u"length"_s, sequenceText(range.length)},
                                       {u"offset"_s, sequenceText(range.offset)}});
    }
    return list;
}

}  // namespace

void SyncStore::acknowledge(const OwnerCallContext& context, const QString& peer,
                            const sync::CanonicalMap& checkpoint, bool completedExchange) {
    const sync::CanonicalMap frozen = freeze(checkpoint);
    const QByteArray envelope = bytes(frozen);
    const sync::WireMessage message = protocolValue(sync::decodeMessage(envelope));
    requireDataset(protocolValue(sync::DatasetReplacement::messageDataset(message.envelope())));
    requireSync(message.kindName() == u"checkpoint" && message.sender() == peer &&
                    message.environment() == identity().environment() &&
                    message.channel() == u"production",
                "invalid_checkpoint");
    const sync::CanonicalMap& body = message.body();
    const QString proofId = fields::digest(u"checkpoint_proof", sync::CanonicalValue(frozen));

    transaction(context, [&](const OwnerCallContext&) {
        authority().verifyCheckpoint(peer, envelope);
        refreshPeersInside();
        requireSync(
            !query("SELECT 1 FROM bw_sync_peers WHERE device=? AND active=1", {peer}).isEmpty(),
            "peer_not_active");
        const QString membershipHash = fields::text(body, u"membership_hash"_s);
        if (completedExchange) {
            requireSync(membershipHash == authority().currentMembership(), "membership_changed");
        }
        const sync::VersionVector staged = protocolValue(sync::readVector(body.value(u"staged"_s)));
        const sync::VersionVector applied =
            protocolValue(sync::readVector(body.value(u"applied"_s)));

        QStringList origins = staged.keys();
        for (const QString& origin : applied.keys()) {
            if (!staged.contains(origin)) {
                origins.append(origin);
            }
        }
        for (const QString& originId : origins) {
            const std::uint64_t a = applied.value(originId, 0);
            const std::uint64_t s = staged.value(originId, 0);
            requireSync(a <= s, "invalid_checkpoint");
            if (a > 0) {
                const QList<SqlRow> end =
                    query("SELECT unsigned FROM bw_sync_operations WHERE origin=? AND seq=?",
                          {originId, sequenceText(a)});
                if (!end.isEmpty()) {
                    const sync::ProtocolOperation operation =
                        journal::decodeResolutionInput(end.front().bytes(u"unsigned"));
                    if (const sync::CanonicalValue* batch =
                            operation.value().find(u"mutation_batch"_s)) {
                        const sync::CanonicalMap metadata = protocolValue(sync::object(*batch));
                        requireSync(fields::text(metadata, u"index"_s) ==
                                        fields::text(metadata, u"count"_s),
                                    "partial_atomic_checkpoint");
                    }
                }
            }
            const OriginRow local = origin(originId);
            requireSync(a <= sequenceValue(local.applied) && s <= sequenceValue(local.staged),
                        "future_checkpoint");

            QString previousStaged = u"0"_s;
            QString previousApplied = u"0"_s;
            const QList<SqlRow> prefix =
                query("SELECT staged,applied FROM bw_sync_peer_prefixes WHERE peer=? AND origin=?",
                      {peer, originId});
            if (!prefix.isEmpty()) {
                previousStaged = prefix.front().text(u"staged");
                previousApplied = prefix.front().text(u"applied");
            }

            const QString sText = sequenceText(s);
            const QString aText = sequenceText(a);
            const QList<SqlRow> rows = query(
                "SELECT id,seq,signed FROM bw_sync_operations WHERE origin=?\n"
                "          AND (length(seq)>length(?) OR (length(seq)=length(?) AND seq>?))\n"
                "          AND (length(seq)<length(?) OR (length(seq)=length(?) AND "
                "seq<=?))",
                {originId, previousApplied, previousApplied, previousApplied, sText, sText, sText});
            for (const SqlRow& row : rows) {
                requireSync(!row.isNull(u"signed"), "unsigned_checkpoint");
                const QString id = row.text(u"id");
                const bool appliedThere = acknowledgementAtMost(row.text(u"seq"), aText);
                if (appliedThere) {
                    const sync::CanonicalMap signedOperation = object(row.bytes(u"signed"));
                    const sync::ProtocolOperation operation = protocolValue(
                        sync::ProtocolOperation::create(signedOperation.value(u"operation"_s)));
                    requireSync(journal::blobsReady(files(), operation), "missing_checkpoint_blob");
                }
                sql("UPDATE bw_sync_delivery SET staged=1 WHERE peer=? AND operation_id=?",
                    {peer, id});
                if (appliedThere) {
                    sql("UPDATE bw_sync_delivery SET applied=1 WHERE peer=? AND operation_id=?",
                        {peer, id});
                }
            }
            sql("INSERT INTO bw_sync_peer_prefixes VALUES (?,?,?,?) ON CONFLICT(peer,origin) DO "
                "UPDATE SET staged=excluded.staged,applied=excluded.applied",
                {peer, originId, sequenceLess(previousStaged, sText) ? sText : previousStaged,
                 sequenceLess(previousApplied, aText) ? aText : previousApplied});
        }

        sql("INSERT OR IGNORE INTO bw_sync_checkpoint_proofs VALUES (?,?)", {proofId, envelope});
        acknowledgementRetireApplied(*this);

        if (completedExchange && acknowledgementCoverageComplete(*this, peer, applied)) {
            acknowledgementUpsertRetry(*this, {peer, qint64(0), u"0"_s, QVariant()});
            const QString generation = datasetGeneration();
            acknowledgementUpsertRun(*this, acknowledgementRetryCompletionId(*this, peer),
                                     sync::CanonicalMap{{u"kind"_s, u"delivery_retry_completion"_s},
                                                        {u"peer"_s, peer},
                                                        {u"dataset"_s, generation},
                                                        {u"membership"_s, membershipHash},
                                                        {u"applied"_s, body.value(u"applied"_s)},
                                                        {u"checkpoint"_s, proofId}});
        }
    });
}

SyncStore::SyncRetryAttempt SyncStore::beginRetryAttempt(const OwnerCallContext& context,
                                                         const QString& peer) {
    acknowledgementHex(peer);
    SyncRetryAttempt attempt{this, peer, {}, std::nullopt};
    transaction(context, [&](const OwnerCallContext&) {
        if (const auto record = acknowledgementRetryCompletion(*this, peer)) {
            attempt.checkpoint = fields::text(*record, u"checkpoint"_s);
        }
        attempt.generation = datasetGeneration();
    });
    return attempt;
}

bool SyncStore::savePeerRetry(const OwnerCallContext& context, const QString& peer, qint64 attempts,
                              qint64 due, const std::optional<QString>& failure,
                              const std::optional<SyncRetryAttempt>& attempt) {
    acknowledgementHex(peer);
    requireSync(attempts >= 0 && due >= 0 &&
                    (!failure || *failure == u"unavailable" || *failure == u"blocked"),
                "invalid_retry");
    bool written = false;
    transaction(context, [&](const OwnerCallContext&) {
        if (attempt) {
            requireSync(attempt->store == this && attempt->peer == peer &&
                            attempt->generation == datasetGeneration(),
                        "invalid_retry_attempt");
            if (const auto record = acknowledgementRetryCompletion(*this, peer)) {
                const QString checkpoint = fields::text(*record, u"checkpoint"_s);
                if (std::optional<QString>(checkpoint) != attempt->checkpoint &&
                    fields::text(*record, u"membership"_s) == authority().currentMembership() &&
                    acknowledgementCoverageComplete(
                        *this, peer,
                        protocolValue(sync::readVector(record->value(u"applied"_s))))) {
                    return;
                }
            }
        }
        acknowledgementUpsertRetry(*this, {peer, attempts, QString::number(due),
                                           failure ? QVariant(*failure) : QVariant()});
        written = true;
    });
    return written;
}

void SyncStore::recordAttempt(const OwnerCallContext& context, const QString& peer,
                              const QString& operationId, qint64 nextRetryMs,
                              const std::optional<QString>& failure) {
    static const QSet<QString> failures{u"unreachable"_s, u"capacity"_s, u"rejected"_s};
    requireSync(nextRetryMs >= 0 && (!failure || failures.contains(*failure)), "invalid_retry");
    transaction(context, [&](const OwnerCallContext&) {
        if (query("SELECT 1 FROM bw_sync_delivery WHERE peer=? AND operation_id=?",
                  {peer, operationId})
                .isEmpty()) {
            requireSync(!query("SELECT o.id FROM bw_sync_operations o\n"
                               "        JOIN bw_sync_peer_prefixes p ON p.peer=? AND "
                               "p.origin=o.origin\n"
                               "        WHERE o.id=? AND (  p.applied IS NOT NULL AND\n"
                               "  (length(o.seq)<length(p.applied) OR\n"
                               "   (length(o.seq)=length(p.applied) AND o.seq<=p.applied))\n"
                               ")",
                               {peer, operationId})
                             .isEmpty(),
                        "delivery_missing");
            return;
        }
        sql("UPDATE bw_sync_delivery SET attempts=attempts+1,next_retry_ms=?,failure=? WHERE "
            "peer=? AND operation_id=? AND applied=0",
            {QString::number(nextRetryMs), failure ? QVariant(*failure) : QVariant(), peer,
             operationId});
    });
}

void SyncStore::recordIssue(const OwnerCallContext& context, const QString& operationId,
                            const QString& code) {
    static const QSet<QString> codes{
        u"invalid_independent_revision"_s, u"invalid_dependency_merge"_s,
        u"missing_causal_base"_s,          u"history_capacity"_s,
        u"transaction_failed"_s,           u"foreground_reconstruction_required"_s,
        u"origin_equivocation"_s,          u"nontransitive_context"_s};
    acknowledgementHex(operationId);
    transaction(context, [&](const OwnerCallContext&) {
        if (query("SELECT id FROM bw_sync_operations WHERE id=? AND state='staged'", {operationId})
                .isEmpty()) {
            return;
        }
        sql("INSERT OR REPLACE INTO bw_sync_issues VALUES (?,?)",
            {operationId, codes.contains(code) ? code : u"transaction_failed"_s});
    });
}

void SyncStore::saveRun(const OwnerCallContext& context, const QString& runId,
                        const sync::CanonicalMap& record) {
    acknowledgementHex(runId);
    const sync::CanonicalMap frozen = freeze(record);
    transaction(context,
                [&](const OwnerCallContext&) { acknowledgementUpsertRun(*this, runId, frozen); });
}

void SyncStore::commitVerifiedRun(const OwnerCallContext& context, const QString& runId,
                                  const sync::CanonicalMap& record, const RunStep& step) {
    acknowledgementHex(runId);
    const sync::CanonicalMap frozen = freeze(record);
    transaction(context, [&](const OwnerCallContext& inner) {
        const QString membership = authority().currentMembership();
        verifiedCommitted();
        {
            SyncTransaction handle(database());
            struct Closer {
                SyncTransaction& transaction;
                ~Closer() { transaction.close(); }
            } closer{handle};
            const JournalView journal = view();
            step(inner, handle, journal);
        }
        acknowledgementUpsertRun(*this, runId, frozen);
        requireSync(authority().currentMembership() == membership, "trust_changed");
        foreignKeys();
    });
}

void SyncStore::saveTransfer(const OwnerCallContext& context, const QString& hash,
                             const QString& length, const QString& peer,
                             const sync::CanonicalList& ranges) {
    const sync::CanonicalValue copied =
        protocolValue(sync::decodeCanonical(bytes(sync::CanonicalValue(ranges))));
    acknowledgementHex(hash);
    protocolCheck(sync::validateWireType(u"ranges", copied));
    const std::uint64_t total =
        protocolValue(sync::unsignedDecimal(sync::CanonicalValue(length), true));
    const QList<TransferRange> given = acknowledgementRanges(*copied.toArray());
    for (const TransferRange& range : given) {
        requireSync(range.offset <= total && range.length <= total - range.offset,
                    "invalid_transfer");
    }

    transaction(context, [&](const OwnerCallContext&) {
        QList<TransferRange> all = given;
        const QList<SqlRow> kept = query(
            "SELECT length,ranges FROM bw_sync_transfers WHERE peer=? AND hash=? AND "
            "direction=?",
            {peer, hash, u"receive"_s});
        if (!kept.isEmpty()) {
            requireSync(kept.front().text(u"length") == length, "blob_equivocation");
            const sync::CanonicalValue stored =
                protocolValue(sync::decodeCanonical(kept.front().bytes(u"ranges")));
            const sync::CanonicalList* list = stored.toArray();
            protocolCheck(sync::requireProtocol(list != nullptr, "expected_array"));
            for (const TransferRange& range : acknowledgementRanges(*list)) {
                requireSync(range.offset <= total && range.length <= total - range.offset,
                            "journal_corrupt");
                all.append(range);
            }
        }
        std::stable_sort(
            all.begin(), all.end(),
            [](const TransferRange& a, const TransferRange& b) { return a.offset < b.offset; });
        QList<TransferRange> merged;
        for (const TransferRange& range : all) {
            if (!merged.isEmpty() && range.offset <= merged.back().offset + merged.back().length) {
                TransferRange& last = merged.back();
                const std::uint64_t end =
                    std::max(last.offset + last.length, range.offset + range.length);
                last.length = end - last.offset;
                continue;
            }
            merged.append(range);
        }
        const sync::CanonicalList list = acknowledgementRangeList(merged);
        protocolCheck(sync::validateWireType(u"ranges", sync::CanonicalValue(list)));
        sql("INSERT INTO bw_sync_transfers VALUES (?,?,?,?,?) ON CONFLICT(peer,hash,direction) DO "
            "UPDATE SET ranges=excluded.ranges",
            {peer, hash, u"receive"_s, length, bytes(sync::CanonicalValue(list))});
    });
}

}  // namespace corvel::data
