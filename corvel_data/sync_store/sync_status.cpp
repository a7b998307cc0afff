#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace corvel::data {

namespace {

// One message of a peer being handled: active until its handling returned.
struct StatusIncomingRequest {
    explicit StatusIncomingRequest(std::function<bool()> current) : isCurrent(std::move(current)) {}
    std::atomic<bool> active{true};
    const std::function<bool()> isCurrent;
};

// The key under which a context carries the peer request it serves.
OwnerCallContext::Key statusIncomingKey() {
    static const OwnerCallContext::Key key = OwnerCallContext::newKey();
    return key;
}

std::shared_ptr<const StatusIncomingRequest> statusIncomingRequest(
    const OwnerCallContext& context) {
    return std::static_pointer_cast<const StatusIncomingRequest>(
        context.valueOf(statusIncomingKey()));
}

// Most ids bound in one lookup.
constexpr qsizetype statusIdsPerLookup = 256;

// What the first transaction of a status read gathers.
struct StatusCut {
    QString membership;
    QStringList peers;
    QList<std::pair<QString, QString>> deliveries;  // peer, operation id
    QStringList neverQueued;
    QString generation;
    QList<SqlRow> operations;  // id, unsigned, state
    QList<QByteArray> runs;    // newest first
    qint64 issues = 0;
    bool foreground = false;
    QList<SqlRow> retries;
};

QString statusText(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? *text : QString();
}

sync::CanonicalValue statusCell(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::LongLong) {
        return sync::CanonicalValue(static_cast<std::int64_t>(value.toLongLong()));
    }
    return sync::CanonicalValue(value.toString());
}

// The counters of the status map, from copies of the cut.
sync::CanonicalMap statusMap(const StatusCut& cut) {
    QHash<QString, const SqlRow*> byId;
    for (const SqlRow& row : cut.operations) {
        byId.insert(row.text(u"id"), &row);
    }
    QHash<QString, QSet<QString>> keysOf;
    const auto records = [&](const QSet<QString>& ids) {
        QSet<QString> keys;
        for (const QString& id : ids) {
            auto known = keysOf.find(id);
            if (known == keysOf.end()) {
                QSet<QString> own;
                if (const SqlRow* row = byId.value(id)) {
                    const sync::CanonicalMap operation = SyncStore::object(row->bytes(u"unsigned"));
                    const sync::CanonicalValue changes = operation.value(QStringLiteral("changes"));
                    const sync::CanonicalList* list = changes.toArray();
                    for (const sync::CanonicalValue& change :
                         list != nullptr ? *list : sync::CanonicalList{}) {
                        const sync::CanonicalMap map = protocolValue(sync::object(change));
                        own.insert(protocolValue(sync::contentDigest(
                            u"record_status",
                            sync::CanonicalMap{
                                {QStringLiteral("entity"), map.value(QStringLiteral("entity"))},
                                {QStringLiteral("key"), map.value(QStringLiteral("key"))}})));
                    }
                }
                known = keysOf.insert(id, own);
            }
            keys.unite(*known);
        }
        return keys;
    };

    QMap<QString, QSet<QString>> perPeer;
    for (const QString& peer : cut.peers) {
        perPeer.insert(peer, {});
    }
    QSet<QString> delivered;
    for (const auto& [peer, id] : cut.deliveries) {
        delivered.insert(id);
        if (perPeer.contains(peer)) {
            perPeer[peer].insert(id);
        }
    }
    QSet<QString> staged;
    QSet<QString> signPending;
    for (const SqlRow& row : cut.operations) {
        if (row.text(u"state") == QStringLiteral("staged")) {
            staged.insert(row.text(u"id"));
        } else if (row.text(u"state") == QStringLiteral("sign_pending")) {
            signPending.insert(row.text(u"id"));
        }
    }
    QSet<QString> pending = staged;
    for (const QSet<QString>& ids : perPeer) {
        pending.unite(ids);
    }
    if (cut.peers.isEmpty()) {
        pending.unite(delivered);
        pending.unite(signPending);
        pending.unite(QSet<QString>(cut.neverQueued.cbegin(), cut.neverQueued.cend()));
    }

    sync::CanonicalList peers;
    for (auto it = perPeer.cbegin(); it != perPeer.cend(); ++it) {
        peers.append(sync::CanonicalMap{
            {QStringLiteral("peer"), it.key()},
            {QStringLiteral("pending_records"), std::int64_t(records(it.value()).size())}});
    }
    sync::CanonicalList retries;
    for (const SqlRow& row : cut.retries) {
        sync::CanonicalMap retry;
        for (qsizetype c = 0; c < row.columns.size(); ++c) {
            retry.insert(row.columns.at(c), statusCell(row.values.at(c)));
        }
        retries.append(retry);
    }
    sync::CanonicalList runs;
    const QSet<QString> activePeers(cut.peers.cbegin(), cut.peers.cend());
    QList<sync::CanonicalMap> decoded;
    for (const QByteArray& bytes : cut.runs) {
        decoded.append(SyncStore::object(bytes));
    }
    for (const sync::CanonicalMap& run : decoded) {
        const QString kind = statusText(run, QStringLiteral("kind"));
        if (kind != QStringLiteral("delivery") &&
            kind != QStringLiteral("initial_retry_completion") &&
            kind != QStringLiteral("delivery_retry_completion")) {
            runs.append(run);
            break;
        }
    }
    for (const sync::CanonicalMap& run : decoded) {
        if (statusText(run, QStringLiteral("kind")) == QStringLiteral("delivery") &&
            activePeers.contains(statusText(run, QStringLiteral("peer")))) {
            runs.append(run);
        }
    }
    return sync::CanonicalMap{
        {QStringLiteral("membership"), cut.membership},
        {QStringLiteral("pending_records"), std::int64_t(records(pending).size())},
        {QStringLiteral("staged"), std::int64_t(staged.size())},
        {QStringLiteral("issues"), std::int64_t(cut.issues)},
        {QStringLiteral("peers"), peers},
        {QStringLiteral("retries"), retries},
        {QStringLiteral("runs"), runs},
    };
}

QString statusTable(const QString& name) {
    static const QHash<QString, QString> tables{
        {QStringLiteral("operations"), QStringLiteral("bw_sync_operations")},
        {QStringLiteral("units"), QStringLiteral("bw_sync_units")},
        {QStringLiteral("revisions"), QStringLiteral("bw_sync_revisions")},
        {QStringLiteral("resolutions"), QStringLiteral("bw_sync_resolutions")},
        {QStringLiteral("tombstones"), QStringLiteral("bw_sync_tombstones")},
        {QStringLiteral("delivery"), QStringLiteral("bw_sync_delivery")},
        {QStringLiteral("origins"), QStringLiteral("bw_sync_origins")},
        {QStringLiteral("transfers"), QStringLiteral("bw_sync_transfers")},
        {QStringLiteral("clock_proofs"), QStringLiteral("bw_sync_clock_proofs")},
        {QStringLiteral("checkpoint_proofs"), QStringLiteral("bw_sync_checkpoint_proofs")},
        {QStringLiteral("peer_prefixes"), QStringLiteral("bw_sync_peer_prefixes")},
        {QStringLiteral("runs"), QStringLiteral("bw_sync_runs")},
        {QStringLiteral("peer_retry"), QStringLiteral("bw_sync_peer_retry")},
        {QStringLiteral("issues"), QStringLiteral("bw_sync_issues")},
    };
    return tables.value(name);
}

}  // namespace

sync::CanonicalMap SyncStore::syncStatus(const OwnerCallContext& context) {
    requireSync(!context.carries(d_->ownedKey), "reentrant_command");
    SyncStoreLine& line = d_->statusLine;
    checkIncomingAdmission(context);
    // A peer's request never waits, not even behind another status read.
    const std::uint64_t ticket = line.take(syncStoreIncomingRequest(context, d_->ownedKey));
    SyncStoreLine::Place place(line, ticket);
    place.wait();
    try {
        StatusCut cut;
        transaction(context, [&](const OwnerCallContext&) {
            cut.membership = d_->authority->currentMembership();
            refreshPeersInside();
            for (const SqlRow& row : query("SELECT device FROM bw_sync_peers WHERE active=1")) {
                cut.peers.append(row.text(u"device"));
            }
            std::sort(cut.peers.begin(), cut.peers.end());
            for (const SqlRow& row :
                 query("SELECT peer,operation_id FROM bw_sync_delivery WHERE applied=0")) {
                cut.deliveries.append({row.text(u"peer"), row.text(u"operation_id")});
            }
            if (cut.peers.isEmpty()) {
                for (const SqlRow& row : query(
                         "SELECT o.id FROM bw_sync_operations o WHERE o.local=1 AND NOT EXISTS "
                         "(SELECT 1 FROM bw_sync_delivery d WHERE d.operation_id=o.id) AND NOT "
                         "EXISTS (SELECT 1 FROM bw_sync_peer_prefixes p WHERE p.origin=o.origin "
                         "AND (length(o.seq)<length(p.applied) OR (length(o.seq)=length(p.applied) "
                         "AND o.seq<=p.applied)))")) {
                    cut.neverQueued.append(row.text(u"id"));
                }
            }
            cut.generation = datasetGeneration();

            cut.operations =
                cut.peers.isEmpty()
                    ? query(
                          "SELECT id,unsigned,state FROM bw_sync_operations WHERE state IN "
                          "('staged','sign_pending')")
                    : query(
                          "SELECT id,unsigned,state FROM bw_sync_operations WHERE "
                          "state='staged'");
            QSet<QString> present;
            for (const SqlRow& row : cut.operations) {
                present.insert(row.text(u"id"));
            }
            const QSet<QString> activePeers(cut.peers.cbegin(), cut.peers.cend());
            QStringList wanted;
            const auto want = [&](const QString& id) {
                if (!present.contains(id)) {
                    present.insert(id);
                    wanted.append(id);
                }
            };
            for (const auto& [peer, id] : cut.deliveries) {
                if (activePeers.isEmpty() || activePeers.contains(peer)) {
                    want(id);
                }
            }
            for (const QString& id : cut.neverQueued) {
                want(id);
            }
            for (qsizetype start = 0; start < wanted.size(); start += statusIdsPerLookup) {
                const QStringList piece = wanted.mid(start, statusIdsPerLookup);
                QVariantList arguments;
                for (const QString& id : piece) {
                    arguments.append(id);
                }
                cut.operations.append(
                    query("SELECT id,unsigned,state FROM bw_sync_operations WHERE id IN (" +
                              placeholders(piece.size()) + ")",
                          arguments));
            }

            for (const SqlRow& row : query("SELECT record FROM bw_sync_runs ORDER BY rowid DESC")) {
                cut.runs.append(row.bytes(u"record"));
            }
            cut.issues = query("SELECT operation_id FROM bw_sync_issues").size();
            cut.foreground = !query(
                                  "SELECT 1 FROM bw_sync_issues WHERE "
                                  "code='foreground_reconstruction_required' LIMIT 1")
                                  .isEmpty();
            cut.retries = query("SELECT * FROM bw_sync_peer_retry");
        });

        sync::CanonicalMap status = statusMap(cut);

        transaction(context, [&](const OwnerCallContext&) {
            requireDataset(cut.generation);
            requireSync(d_->authority->currentMembership() == cut.membership, "membership_changed");
        });
        status.insert(QStringLiteral("foreground_reconstruction_required"), cut.foreground);
        return status;
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        d_->remember(syncStoreFailureCause(std::current_exception()));
        failSync("transaction_failed");
    }
}

QList<SqlRow> SyncStore::inventory(const OwnerCallContext& context, const QString& name) {
    QList<SqlRow> rows;
    transaction(context, [&](const OwnerCallContext&) {
        const QString table = statusTable(name);
        requireSync(!table.isEmpty(), "invalid_inventory");
        rows = query("SELECT * FROM " + table.toLatin1());
    });
    return rows;
}

std::optional<sync::CanonicalMap> SyncStore::localClock(const OwnerCallContext& context) {
    std::optional<sync::CanonicalMap> clock;
    transaction(context, [&](const OwnerCallContext&) {
        const QList<SqlRow> rows = query("SELECT clock FROM bw_sync_scope");
        if (rows.size() != 1) {
            throw std::logic_error("the scope table must hold exactly one row");
        }
        if (!rows.first().isNull(u"clock")) {
            clock = freeze(object(rows.first().bytes(u"clock")));
        }
    });
    return clock;
}

bool syncStoreIncomingRequest(const OwnerCallContext& context, OwnerCallContext::Key ownedKey) {
    return !context.carries(ownedKey) && statusIncomingRequest(context) != nullptr;
}

void SyncStore::runIncomingRequest(const OwnerCallContext& context,
                                   const std::function<void(const OwnerCallContext&)>& action,
                                   std::function<bool()> isCurrent) {
    auto request = std::make_shared<StatusIncomingRequest>(std::move(isCurrent));
    const OwnerCallContext inner = context.entering(statusIncomingKey(), request);
    struct End {
        StatusIncomingRequest& request;
        ~End() { request.active = false; }
    } end{*request};
    checkIncomingAdmission(inner);
    action(inner);
}

void SyncStore::checkIncomingAdmission(const OwnerCallContext& context) const {
    if (!syncStoreIncomingRequest(context, d_->ownedKey)) {
        return;
    }
    const auto request = statusIncomingRequest(context);
    requireSync(request->active.load() && request->isCurrent && request->isCurrent(),
                "replica_request_expired");
    std::lock_guard lock(d_->chain.mutex);
    requireSync(d_->chain.holders == 0, "replica_busy");
}

}  // namespace corvel::data
