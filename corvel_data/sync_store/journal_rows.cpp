#include "corvel_data/sync_store/journal_rows.h"

#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/batches/atomic_commands.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

namespace corvel::data::journal {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kJournalRowsBytesPerMember = 16'384;
constexpr qint64 kJournalRowsBatchBytes = 67'108'864;

// The blob hashes every change of the operation names, in change order.
QStringList journalRowsBlobHashes(const sync::ProtocolOperation& operation) {
    QStringList hashes;
    for (const sync::CanonicalValue& change : operation.changes()) {
        const sync::CanonicalMap* map = change.toObject();
        const sync::CanonicalValue* blobs = map != nullptr ? map->find(u"blobs"_s) : nullptr;
        const sync::CanonicalList* list = blobs != nullptr ? blobs->toArray() : nullptr;
        if (list == nullptr) {
            continue;
        }
        for (const sync::CanonicalValue& hash : *list) {
            if (const QString* text = hash.toString()) {
                hashes.append(*text);
            }
        }
    }
    return hashes;
}

struct JournalRowsBatch {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

// "start" and "count" of the member's "mutation_batch"; the operation's own validation bounds
// them so that start + count - 1 does not overflow.
JournalRowsBatch journalRowsBatchOf(const sync::ProtocolOperation& member) {
    const sync::CanonicalValue* metadata = member.value().find(u"mutation_batch"_s);
    protocolCheck(
        sync::requireProtocol(metadata != nullptr && metadata->isObject(), "expected_object"));
    const sync::CanonicalMap& batch = *metadata->toObject();
    JournalRowsBatch result;
    result.start = protocolValue(sync::unsignedDecimal(batch.value(u"start"_s), true));
    result.count = protocolValue(sync::unsignedDecimal(batch.value(u"count"_s), true));
    return result;
}

sync::ProtocolOperation journalRowsDecode(QByteArrayView unsignedBytes) {
    const sync::CanonicalValue value = protocolValue(sync::decodeCanonical(unsignedBytes));
    return protocolValue(sync::ProtocolOperation::create(value));
}

}  // namespace

void insert(sqlite::Connection& connection, const sync::ProtocolOperation& operation, bool local,
            const std::optional<sync::CanonicalMap>& signedOperation, const QByteArray& signedBytes,
            const QByteArray& unsignedBytes) {
    const QByteArray unsignedColumn = unsignedBytes.isEmpty()
                                          ? protocolValue(sync::canonicalBytes(operation.value()))
                                          : unsignedBytes;
    QVariant signedColumn;
    if (signedOperation) {
        signedColumn = signedBytes.isEmpty() ? protocolValue(sync::canonicalBytes(*signedOperation))
                                             : signedBytes;
    }
    runStatement(
        connection, "INSERT INTO bw_sync_operations VALUES (?,?,?,?,?,?,?)",
        {operation.id(), operation.origin(), sequenceText(operation.sequence()), unsignedColumn,
         signedColumn, local ? u"sign_pending"_s : u"staged"_s, qint64(local ? 1 : 0)});
    for (const QString& hash : journalRowsBlobHashes(operation)) {
        runStatement(connection, "INSERT OR IGNORE INTO bw_sync_required_blobs VALUES (?,?)",
                     {operation.id(), hash});
    }
}

bool blobsReady(VerifiedBlobFiles& files, const sync::ProtocolOperation& operation) {
    for (const QString& hash : journalRowsBlobHashes(operation)) {
        if (!files.hasVerifiedBytes(hash)) {
            return false;
        }
    }
    return true;
}

sync::ProtocolOperation decodeResolutionInput(QByteArrayView unsignedBytes) {
    sync::ProtocolOperation operation = journalRowsDecode(unsignedBytes);
    (void)operation.id();
    return operation;
}

AtomicRange atomicRange(const sync::ProtocolOperation& member) {
    const JournalRowsBatch batch = journalRowsBatchOf(member);
    const QString first = sequenceText(batch.start);
    const QString last = sequenceText(batch.start + batch.count - 1);
    const qint64 firstLength = first.size();
    const qint64 lastLength = last.size();
    return AtomicRange{
        "origin=? AND (length(seq)>? OR (length(seq)=? AND seq>=?)) AND (length(seq)<? OR "
        "(length(seq)=? AND seq<=?))",
        {member.origin(), firstLength, firstLength, first, lastLength, lastLength, last}};
}

void checkAtomicCapacity(sqlite::Connection& connection, const sync::ProtocolOperation& member) {
    const JournalRowsBatch batch = journalRowsBatchOf(member);
    const AtomicRange range = atomicRange(member);
    const QList<SqlRow> rows = selectRows(
        connection,
        "SELECT coalesce(sum(length(unsigned)),0) AS bytes FROM bw_sync_operations WHERE " +
            range.condition,
        range.arguments);
    const qint64 bytes = rows.isEmpty() ? 0 : rows.front().value(u"bytes").toLongLong();
    // count is at most 1,024 (the operation's own validation), so the limit fits.
    const qint64 limit =
        static_cast<qint64>(batch.count) * kJournalRowsBytesPerMember + kJournalRowsBatchBytes;
    requireSync(bytes <= limit, "mutation_batch_capacity");
}

std::optional<LoadedBatch> atomicRows(sqlite::Connection& connection,
                                      const sync::ProtocolOperation& member) {
    const JournalRowsBatch batch = journalRowsBatchOf(member);
    const AtomicRange range = atomicRange(member);
    checkAtomicCapacity(connection, member);
    QList<SqlRow> rows = selectRows(
        connection,
        "SELECT * FROM bw_sync_operations WHERE " + range.condition + " ORDER BY length(seq),seq",
        range.arguments);
    if (static_cast<std::uint64_t>(rows.size()) != batch.count ||
        rows.back().text(u"seq") != sequenceText(batch.start + batch.count - 1)) {
        return std::nullopt;
    }
    QList<QByteArray> unsignedBytes;
    unsignedBytes.reserve(rows.size());
    for (const SqlRow& row : rows) {
        unsignedBytes.append(row.bytes(u"unsigned"));
    }
    return LoadedBatch{decodeAtomicCommand(unsignedBytes), std::move(rows)};
}

sync::ProtocolOperation decodeAtomicCommand(const QList<QByteArray>& unsignedBytes) {
    QList<sync::ProtocolOperation> members;
    members.reserve(unsignedBytes.size());
    for (const QByteArray& bytes : unsignedBytes) {
        members.append(journalRowsDecode(bytes));
    }
    const QList<sync::ProtocolOperation> ordered =
        protocolValue(sync::AtomicMutationBatch::verify(members));
    for (const sync::ProtocolOperation& member : ordered) {
        (void)member.id();
        (void)member.changesByUnit();
    }
    sync::ProtocolOperation command = sync::ProtocolOperation::command(ordered);
    (void)command.id();
    (void)command.changesByUnit();
    return command;
}

QList<sync::ProtocolOperation> decodeCommittedCommands(const QList<QByteArray>& unsignedBytes) {
    QList<sync::ProtocolOperation> operations;
    operations.reserve(unsignedBytes.size());
    for (const QByteArray& bytes : unsignedBytes) {
        operations.append(journalRowsDecode(bytes));
    }
    return protocolValue(sync::coalesceAtomicCommands(operations));
}

}  // namespace corvel::data::journal
