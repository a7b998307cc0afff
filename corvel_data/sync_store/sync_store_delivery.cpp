#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;

// Most deliveries one call of pending returns.
constexpr qsizetype deliveryMaxPerCall = 64;
// Most operations of one page, and the signed bytes after which a page ends.
constexpr qsizetype deliveryPageOperations = 256;
constexpr qint64 deliveryPageBytes = 1'048'576;

// Marks a call chain inside `pending`: the value is the set of stores whose pending call the
// chain is inside, so that a nested pending of the same store is refused at once.
using DeliveryStores = QSet<const SyncStore*>;

OwnerCallContext::Key deliveryMarkerKey() {
    static const OwnerCallContext::Key key = OwnerCallContext::newKey();
    return key;
}

bool deliveryInsidePending(const OwnerCallContext& context, const SyncStore* store) {
    const auto stores =
        std::static_pointer_cast<const DeliveryStores>(context.valueOf(deliveryMarkerKey()));
    return stores != nullptr && stores->contains(store);
}

OwnerCallContext deliveryPendingContext(const OwnerCallContext& context, const SyncStore* store) {
    auto stores = std::make_shared<DeliveryStores>();
    if (const auto outer =
            std::static_pointer_cast<const DeliveryStores>(context.valueOf(deliveryMarkerKey()))) {
        *stores = *outer;
    }
    stores->insert(store);
    return context.entering(deliveryMarkerKey(), std::shared_ptr<const void>(std::move(stores)));
}

// A decimal text without sign or leading zeros, of any size.
bool deliveryIsDecimal(QStringView text) {
    if (text.isEmpty() || (text.size() > 1 && text.front() == u'0')) {
        return false;
    }
    for (const QChar unit : text) {
        if (unit < u'0' || unit > u'9') {
            return false;
        }
    }
    return true;
}

// The operation of stored signed bytes, checked against the row's id.
struct DeliveryDecoded {
    sync::CanonicalMap signedOperation;
    sync::ProtocolOperation operation;
};

DeliveryDecoded deliveryDecode(const QByteArray& signedBytes, const QString& id) {
    const sync::CanonicalMap signedOperation = SyncStore::object(signedBytes);
    const sync::CanonicalMap body = fields::map(signedOperation, QStringLiteral("operation"));
    const sync::ProtocolOperation operation =
        protocolValue(sync::ProtocolOperation::create(sync::CanonicalValue(body)));
    requireSync(operation.id() == id, "journal_corrupt");
    return DeliveryDecoded{signedOperation, operation};
}

struct DeliveryPrepared {
    QByteArray signedBytes;
    SyncStore::Delivery delivery;
};

// The ids of the first 64 rows due at `now`, in query order.
QStringList deliveryDue(const QList<SqlRow>& rows, qint64 now) {
    const QString nowText = QString::number(now);
    QStringList due;
    for (const SqlRow& row : rows) {
        if (due.size() == deliveryMaxPerCall) {
            break;
        }
        const QString retry = row.text(u"next_retry_ms");
        if (row.value(u"attempts").typeId() != QMetaType::LongLong || !deliveryIsDecimal(retry)) {
            throw std::runtime_error("a delivery row holds an invalid attempt count or retry time");
        }
        if (!sequenceLess(nowText, retry)) {
            due.append(row.text(u"id"));
        }
    }
    return due;
}

// The signed bytes of the due operations, read only for them.
QList<std::pair<QString, QByteArray>> deliverySignedRows(SyncStore& store, const QStringList& due) {
    if (due.isEmpty()) {
        return {};
    }
    QHash<QString, QByteArray> byId;
    for (const SqlRow& row :
         store.query(QByteArray("SELECT id,signed FROM bw_sync_operations WHERE id IN (") +
                         placeholders(due.size()) + ")",
                     QVariantList(due.cbegin(), due.cend()))) {
        byId.insert(row.text(u"id"), row.bytes(u"signed"));
    }
    QList<std::pair<QString, QByteArray>> rows;
    for (const QString& id : due) {
        rows.append({id, byId.value(id)});
    }
    return rows;
}

QList<DeliveryPrepared> deliveryPrepare(const QList<std::pair<QString, QByteArray>>& rows) {
    QList<DeliveryPrepared> prepared;
    for (const auto& [id, signedBytes] : rows) {
        DeliveryDecoded decoded = deliveryDecode(signedBytes, id);
        prepared.append(
            DeliveryPrepared{signedBytes, SyncStore::Delivery(id, decoded.signedOperation)});
    }
    return prepared;
}

// At most 257 applied operations of the origin after `after` up to `through`, in sequence order,
// with their id and signed size. A journal holds the applied operations of an origin as the run
// 1..k below its pointer, so they are found by their sequences through the (origin, seq) index at
// a cost that does not grow with the journal. Only where the rows found do not end that way does
// the range scan over all of the origin's rows decide.
QList<SqlRow> deliveryPageCandidates(SyncStore& store, const QString& origin, std::uint64_t after,
                                     std::uint64_t through) {
    const std::uint64_t span = std::min<std::uint64_t>(deliveryPageOperations + 1, through - after);
    if (span > 0) {
        QVariantList arguments{origin};
        for (std::uint64_t step = 1; step <= span; ++step) {
            arguments.append(sequenceText(after + step));
        }
        QHash<QString, SqlRow> bySequence;
        for (const SqlRow& row :
             store.query(QByteArray("SELECT id,seq,length(signed) AS size,state FROM "
                                    "bw_sync_operations WHERE origin=? AND seq IN (") +
                             placeholders(qsizetype(span)) + ")",
                         arguments)) {
            bySequence.insert(row.text(u"seq"), row);
        }
        QList<SqlRow> run;
        std::uint64_t step = 1;
        for (; step <= span; ++step) {
            const auto found = bySequence.constFind(sequenceText(after + step));
            if (found == bySequence.cend() || found->text(u"state") != u"applied") {
                break;
            }
            run.append(*found);
        }
        if (step > span) {
            return run;
        }
        // The run ends below the span: nothing applied may follow it, which the origin's
        // pointer confirms unless the next row is a local save still waiting for its signature.
        const auto next = bySequence.constFind(sequenceText(after + step));
        bool ended = next != bySequence.cend() && next->text(u"state") == u"sign_pending";
        if (!ended) {
            const QList<SqlRow> pointer =
                store.query("SELECT applied FROM bw_sync_origins WHERE origin=?", {origin});
            ended = !pointer.isEmpty() &&
                    !sequenceLess(sequenceText(after + step - 1), pointer.front().text(u"applied"));
        }
        bool later = false;
        for (std::uint64_t rest = step + 1; rest <= span && !later; ++rest) {
            const auto found = bySequence.constFind(sequenceText(after + rest));
            later = found != bySequence.cend() && found->text(u"state") == u"applied";
        }
        if (ended && !later) {
            return run;
        }
    }
    const QString afterText = sequenceText(after);
    const QString throughText = sequenceText(through);
    return store.query(
        "SELECT id,length(signed) AS size FROM bw_sync_operations\n"
        "      WHERE origin=? AND state='applied'\n"
        "        AND (length(seq)>? OR (length(seq)=? AND seq>?))\n"
        "        AND (length(seq)<? OR (length(seq)=? AND seq<=?))\n"
        "      ORDER BY length(seq),seq LIMIT 257",
        {origin, qint64(afterText.size()), qint64(afterText.size()), afterText,
         qint64(throughText.size()), qint64(throughText.size()), throughText});
}

}  // namespace

QList<SyncStore::Delivery> SyncStore::pending(const OwnerCallContext& context, const QString& peer,
                                              qint64 now) {
    requireSync(!context.carries(ownedKey()) && !deliveryInsidePending(context, this),
                "reentrant_command");
    const OwnerCallContext marked = deliveryPendingContext(context, this);
    try {
        QString generation;
        QString membership;
        QList<std::pair<QString, QByteArray>> rows;
        transaction(marked, [&](const OwnerCallContext&) {
            requireSync(now >= 0, "invalid_limit");
            membership = authority().currentMembership();
            refreshPeersInside();
            // The signed bytes are read for the due rows only, not for every row waiting.
            const QList<SqlRow> candidates = query(
                "SELECT o.id,d.attempts,d.next_retry_ms FROM bw_sync_delivery d\n"
                "          JOIN bw_sync_operations o ON o.id=d.operation_id JOIN bw_sync_peers p "
                "ON p.device=d.peer\n"
                "          WHERE d.peer=? AND p.active=1 AND d.applied=0 AND o.state='applied'\n"
                "          ORDER BY o.origin,length(o.seq),o.seq",
                {peer});
            rows = deliverySignedRows(*this, deliveryDue(candidates, now));
            generation = datasetGeneration();
        });

        const QList<DeliveryPrepared> prepared = deliveryPrepare(rows);
        for (const DeliveryPrepared& entry : prepared) {
            requireDataset(generation);
            verifyOperation(entry.delivery.signedOperation());
        }

        QList<Delivery> kept;
        transaction(marked, [&](const OwnerCallContext&) {
            requireDataset(generation);
            requireSync(authority().currentMembership() == membership, "membership_changed");
            if (!authority().activePeers().contains(peer)) {
                return;
            }
            for (const DeliveryPrepared& entry : prepared) {
                const QString& id = entry.delivery.operationId();
                const QList<SqlRow> current = query(
                    "SELECT o.signed=? AS "
                    "bytes_match,o.state,d.applied,d.attempts,d.next_retry_ms\n"
                    "            FROM bw_sync_operations o JOIN bw_sync_delivery d ON "
                    "d.operation_id=o.id\n"
                    "            WHERE o.id=? AND d.peer=?",
                    {entry.signedBytes, id, peer});
                if (current.isEmpty()) {
                    continue;
                }
                const SqlRow& row = current.front();
                requireSync(row.value(u"bytes_match").toLongLong() == 1, "journal_corrupt");
                const QString retry = row.text(u"next_retry_ms");
                if (row.text(u"state") != u"applied" || row.value(u"applied").toLongLong() != 0 ||
                    !deliveryIsDecimal(retry) || sequenceLess(QString::number(now), retry)) {
                    continue;
                }
                kept.append(entry.delivery);
            }
            requireSync(authority().currentMembership() == membership, "membership_changed");
        });
        return kept;
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        // The decoding and verification run between the two transactions, outside a section.
        d_->remember(syncStoreFailureCause(std::current_exception()));
        failSync("transaction_failed");
    }
}

qint64 SyncStore::pendingCount(const OwnerCallContext& context, const QString& peer) {
    qint64 count = 0;
    transaction(context, [&](const OwnerCallContext&) {
        refreshPeersInside();
        count = query(
                    "SELECT COUNT(*) AS n FROM bw_sync_delivery d\n"
                    "          JOIN bw_sync_operations o ON o.id=d.operation_id JOIN "
                    "bw_sync_peers p ON p.device=d.peer\n"
                    "          WHERE d.peer=? AND p.active=1 AND d.applied=0 AND "
                    "o.state='applied'",
                    {peer})
                    .front()
                    .value(u"n")
                    .toLongLong();
    });
    return count;
}

SyncStore::OperationPage SyncStore::readOperationPage(const OwnerCallContext& context,
                                                      const QString& origin, std::uint64_t after,
                                                      std::uint64_t through) {
    protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(origin)));
    requireSync(through >= after, "invalid_range");
    OperationPage page;
    transaction(context, [&](const OwnerCallContext&) {
        const QList<SqlRow> candidates = deliveryPageCandidates(*this, origin, after, through);
        QVariantList ids;
        qint64 total = 0;
        for (const SqlRow& row : candidates) {
            if (ids.size() == deliveryPageOperations || total >= deliveryPageBytes) {
                break;
            }
            ids.append(row.text(u"id"));
            total += row.value(u"size").toLongLong();
        }
        page.last = ids.size() == candidates.size() && candidates.size() < 257;

        QList<SqlRow> rows;
        if (!ids.isEmpty()) {
            rows = query(QByteArray("SELECT id,origin,seq,signed FROM bw_sync_operations WHERE id "
                                    "IN (") +
                             placeholders(ids.size()) + ") ORDER BY origin,length(seq),seq",
                         ids);
        }
        const QList<SqlRow> proofs = query("SELECT id,proof FROM bw_sync_clock_proofs");

        for (const SqlRow& row : rows) {
            const DeliveryDecoded decoded = deliveryDecode(row.bytes(u"signed"), row.text(u"id"));
            const sync::ProtocolOperation& operation = decoded.operation;
            const std::uint64_t seq = operation.sequence();
            requireSync(operation.origin() == row.text(u"origin") && operation.origin() == origin &&
                            sequenceText(seq) == row.text(u"seq") && seq > after && seq <= through,
                        "journal_corrupt");
            page.operations.append(decoded.signedOperation);
        }
        for (const SqlRow& row : proofs) {
            const sync::CanonicalMap proof = object(row.bytes(u"proof"));
            requireSync(fields::digest(u"clock_anchor", sync::CanonicalValue(fields::map(
                                                            proof, QStringLiteral("anchor")))) ==
                            row.text(u"id"),
                        "journal_corrupt");
            page.clocks.append(proof);
        }
    });
    return page;
}

}  // namespace corvel::data
