#pragma once

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace corvel::data {
class VerifiedBlobFiles;
namespace sqlite {
class Connection;
}
}  // namespace corvel::data

// The rows of the operation journal ("bw_sync_operations", "bw_sync_required_blobs") and the
// atomic batches they hold, shared by every journal writer and reader. All of them run on the
// caller's connection inside the caller's transaction and throw as the store code does.
namespace corvel::data::journal {

// Writes one operation row ("sign_pending" and local 1 when local, else "staged" and 0) and a
// required-blob row per blob hash its changes name. `unsignedBytes` defaults to the canonical
// bytes of the document; the signed column is `signedBytes` (or the canonical bytes of `signed`)
// when `signed` is given, else NULL.
void insert(sqlite::Connection& connection, const sync::ProtocolOperation& operation, bool local,
            const std::optional<sync::CanonicalMap>& signedOperation = std::nullopt,
            const QByteArray& signedBytes = {}, const QByteArray& unsignedBytes = {});
// True when every blob any change of the operation names has verified bytes.
bool blobsReady(VerifiedBlobFiles& files, const sync::ProtocolOperation& operation);
// The operation of stored unsigned bytes, its id computed.
sync::ProtocolOperation decodeResolutionInput(QByteArrayView unsignedBytes);

// The SQL condition selecting an atomic member's batch range, and its arguments.
struct AtomicRange {
    QByteArray condition;
    QVariantList arguments;
};
AtomicRange atomicRange(const sync::ProtocolOperation& member);
// "mutation_batch_capacity" when the stored unsigned bytes of the member's batch exceed
// count x 16,384 + 67,108,864.
void checkAtomicCapacity(sqlite::Connection& connection, const sync::ProtocolOperation& member);

struct LoadedBatch {
    sync::ProtocolOperation command;
    // Every column of the members' rows, in sequence order.
    QList<SqlRow> rows;
};
// The member's whole batch, or nothing while it is incomplete in the journal.
std::optional<LoadedBatch> atomicRows(sqlite::Connection& connection,
                                      const sync::ProtocolOperation& member);
// The command of a batch's stored member bytes, verified as one batch.
sync::ProtocolOperation decodeAtomicCommand(const QList<QByteArray>& unsignedBytes);
// The operations of stored bytes with every complete batch standing as its command.
QList<sync::ProtocolOperation> decodeCommittedCommands(const QList<QByteArray>& unsignedBytes);

}  // namespace corvel::data::journal
