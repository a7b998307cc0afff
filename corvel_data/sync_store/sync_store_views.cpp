#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/canonical_fields.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/batches/initial_journal_batch.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

namespace fields = canonical_fields;

sync::ProtocolOperation viewOperation(QByteArrayView unsignedBytes) {
    return protocolValue(
        sync::ProtocolOperation::create(protocolValue(sync::decodeCanonical(unsignedBytes))));
}

sync::CanonicalMap viewEvidenceItem(const char* type, const QString& id,
                                    const sync::CanonicalMap& payload) {
    return SyncStore::freeze(sync::CanonicalMap{{QStringLiteral("type"), QString::fromLatin1(type)},
                                                {QStringLiteral("id"), id},
                                                {QStringLiteral("payload"), payload}});
}

QList<sync::CanonicalMap> viewUnitEntries(const QList<SqlRow>& rows, QStringView changeColumn) {
    QList<sync::CanonicalMap> entries;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows) {
        entries.append(SyncStore::freeze(sync::CanonicalMap{
            {QStringLiteral("unit"), row.text(u"unit")},
            {QStringLiteral("operation"), row.text(u"operation_id")},
            {QStringLiteral("change"), SyncStore::object(row.bytes(changeColumn))},
        }));
    }
    return entries;
}

sync::CanonicalList viewCoveragePoints(const QList<SyncStore::OriginRow>& rows, bool applied) {
    sync::CanonicalList points;
    for (const SyncStore::OriginRow& row : rows) {
        const QString& seq = applied ? row.applied : row.staged;
        if (seq != u"0") {
            points.append(SyncStore::freeze(sync::CanonicalMap{
                {QStringLiteral("origin"), row.origin}, {QStringLiteral("seq"), seq}}));
        }
    }
    return points;
}

struct ViewRows {
    QList<SyncStore::OriginRow> coverage;
    QList<SqlRow> committed;
    QList<SqlRow> signedRows;
    QList<SqlRow> clockProofs;
    QList<SqlRow> resolutions;
    QList<SqlRow> checkpoints;
    QList<SqlRow> revisions;
    QList<SqlRow> tombstones;
};

JournalView prepareJournalView(const ViewRows& rows) {
    JournalView view;
    view.committed.reserve(rows.committed.size());
    for (const SqlRow& row : rows.committed) {
        view.committed.append(viewOperation(row.bytes(u"unsigned")));
    }
    view.signedOperations.reserve(rows.signedRows.size());
    for (const SqlRow& row : rows.signedRows) {
        view.signedOperations.append(SyncStore::object(row.bytes(u"signed")));
    }
    for (const SqlRow& row : rows.clockProofs) {
        view.evidence.append(
            viewEvidenceItem("clock", row.text(u"id"), SyncStore::object(row.bytes(u"proof"))));
    }
    for (const SqlRow& row : rows.resolutions) {
        view.evidence.append(viewEvidenceItem("resolution", row.text(u"id"),
                                              SyncStore::object(row.bytes(u"record"))));
    }
    for (const SqlRow& row : rows.checkpoints) {
        view.evidence.append(viewEvidenceItem("checkpoint", row.text(u"id"),
                                              SyncStore::object(row.bytes(u"envelope"))));
    }
    view.applied = viewCoveragePoints(rows.coverage, true);
    view.staged = viewCoveragePoints(rows.coverage, false);
    view.revisions = viewUnitEntries(rows.revisions, u"change");
    view.tombstones = viewUnitEntries(rows.tombstones, u"proof");
    return view;
}

// One committed row decoded: its operation and, for a row that should be signed, its signed form.
struct CommittedRow {
    SqlRow row;
    sync::ProtocolOperation operation;
    std::optional<sync::CanonicalMap> signedOperation;
};

QList<CommittedRow> decodeCommittedRows(const QList<SqlRow>& rows) {
    QList<CommittedRow> decoded;
    decoded.reserve(rows.size());
    for (const SqlRow& row : rows) {
        CommittedRow entry{row, viewOperation(row.bytes(u"unsigned")), std::nullopt};
        if (row.text(u"state") != u"sign_pending" && !row.isNull(u"signed")) {
            const sync::CanonicalValue value =
                protocolValue(sync::decodeCanonical(row.bytes(u"signed")));
            protocolCheck(sync::validateWireType(u"signed_operation", value));
            const sync::CanonicalMap signedOperation = protocolValue(sync::object(value));
            const sync::CanonicalMap operation =
                fields::map(signedOperation, QStringLiteral("operation"));
            requireSync(fields::digest(u"operation", sync::CanonicalValue(operation)) ==
                            entry.operation.id(),
                        "journal_corrupt");
            entry.signedOperation = signedOperation;
        }
        decoded.append(std::move(entry));
    }
    return decoded;
}

QList<sync::ProtocolOperation> verifyCommittedGroups(QList<sync::ProtocolOperation> operations) {
    std::sort(operations.begin(), operations.end(),
              [](const auto& a, const auto& b) { return a.id() < b.id(); });
    QList<sync::ProtocolOperation> initial;
    for (const sync::ProtocolOperation& operation : operations) {
        if (operation.value().contains(QStringLiteral("initial_batch"))) {
            initial.append(operation);
        }
    }
    if (!initial.isEmpty()) {
        protocolValue(sync::InitialJournalBatch::verify(initial));
    }
    protocolValue(sync::coalesceAtomicCommands(operations));
    return operations;
}

QString viewOperationKey(const QString& origin, std::uint64_t sequence) {
    return origin + u':' + sequenceText(sequence);
}

// Closes the transaction handle however the reader ends.
struct ViewTransactionCloser {
    SyncTransaction& transaction;
    ~ViewTransactionCloser() { transaction.close(); }
};

}  // namespace

JournalView SyncStore::view() {
    ViewRows rows;
    rows.coverage = coverageOrigins();
    rows.committed = query("SELECT unsigned FROM bw_sync_operations WHERE state!='staged'");
    rows.signedRows = query(
        "SELECT signed FROM bw_sync_operations WHERE state='applied' ORDER BY "
        "origin,length(seq),seq");
    rows.clockProofs = query("SELECT * FROM bw_sync_clock_proofs");
    rows.resolutions = query("SELECT * FROM bw_sync_resolutions");
    rows.checkpoints = query("SELECT * FROM bw_sync_checkpoint_proofs");
    rows.revisions = query("SELECT * FROM bw_sync_revisions");
    rows.tombstones = query("SELECT * FROM bw_sync_tombstones");
    return prepareJournalView(rows);
}

void SyncStore::readView(const OwnerCallContext& context, const ViewReader& reader) {
    transaction(context, [&](const OwnerCallContext& inner) {
        SyncTransaction handle(database());
        const ViewTransactionCloser closer{handle};
        const JournalView journal = view();
        reader(inner, handle, journal);
    });
}

void SyncStore::readVerifiedView(const OwnerCallContext& context, const ViewReader& reader) {
    transaction(context, [&](const OwnerCallContext& inner) {
        SyncTransaction handle(database());
        const ViewTransactionCloser closer{handle};
        verifiedCommitted();
        const JournalView journal = view();
        reader(inner, handle, journal);
    });
}

QList<sync::ProtocolOperation> SyncStore::verifiedCommitted() {
    const QList<CommittedRow> rows =
        decodeCommittedRows(query("SELECT * FROM bw_sync_operations WHERE state!='staged'"));

    QHash<QString, sync::ProtocolOperation> bySequence;
    QHash<QString, qsizetype> countByOrigin;
    QList<sync::ProtocolOperation> operations;
    operations.reserve(rows.size());
    for (const CommittedRow& entry : rows) {
        const sync::ProtocolOperation& operation = entry.operation;
        scope(operation);
        const SqlRow& row = entry.row;
        const QString seq = sequenceText(operation.sequence());
        requireSync(row.text(u"id") == operation.id() &&
                        row.text(u"origin") == operation.origin() && row.text(u"seq") == seq,
                    "journal_corrupt");
        const bool local = row.value(u"local").toLongLong() == 1;
        requireSync(!local || operation.origin() == identity().origin(), "journal_corrupt");
        if (row.text(u"state") == u"sign_pending") {
            requireSync(local && operation.origin() == identity().origin() && row.isNull(u"signed"),
                        "journal_corrupt");
        } else {
            requireSync(entry.signedOperation.has_value(), "journal_corrupt");
            verifyOperation(*entry.signedOperation);
        }
        requireClock(operation);
        verifyClockStep(operation);
        const QString key = viewOperationKey(operation.origin(), operation.sequence());
        requireSync(!bySequence.contains(key), "journal_corrupt");
        bySequence.insert(key, operation);
        countByOrigin[operation.origin()] += 1;
        operations.append(operation);
    }

    QSet<QString> originsWithRows;
    for (const SqlRow& row : query("SELECT * FROM bw_sync_origins")) {
        const QString origin = row.text(u"origin");
        originsWithRows.insert(origin);
        const QString applied = row.text(u"applied");
        const QString staged = row.text(u"staged");
        const qsizetype count = countByOrigin.value(origin);
        requireSync(applied == sequenceText(std::uint64_t(count)) && !sequenceLess(staged, applied),
                    "journal_corrupt");
        if (count == 0) {
            requireSync(row.isNull(u"head"), "journal_corrupt");
        } else {
            const auto head = bySequence.constFind(viewOperationKey(origin, std::uint64_t(count)));
            requireSync(head != bySequence.cend() && !row.isNull(u"head") &&
                            row.text(u"head") == head->id(),
                        "journal_corrupt");
        }
    }
    for (auto it = countByOrigin.cbegin(); it != countByOrigin.cend(); ++it) {
        requireSync(originsWithRows.contains(it.key()), "journal_corrupt");
    }

    for (const sync::ProtocolOperation& operation : operations) {
        if (operation.sequence() > 1) {
            const auto previous = bySequence.constFind(
                viewOperationKey(operation.origin(), operation.sequence() - 1));
            requireSync(
                previous != bySequence.cend() &&
                    fields::text(operation.value(), QStringLiteral("prev")) == previous->id(),
                "journal_corrupt");
            const int order = protocolValue(
                sync::compareClock(fields::map(operation.value(), QStringLiteral("clock")),
                                   fields::map(previous->value(), QStringLiteral("clock"))));
            requireSync(order > 0, "clock_regressed");
        }
        const sync::VersionVector& context = operation.context();
        for (auto entry = context.cbegin(); entry != context.cend(); ++entry) {
            const auto named = bySequence.constFind(viewOperationKey(entry.key(), entry.value()));
            requireSync(named != bySequence.cend(), "journal_corrupt");
            const sync::VersionVector& namedContext = named->context();
            for (auto inner = namedContext.cbegin(); inner != namedContext.cend(); ++inner) {
                requireSync(context.value(inner.key(), 0) >= inner.value(), "journal_corrupt");
            }
        }
    }

    return verifyCommittedGroups(std::move(operations));
}

}  // namespace corvel::data
