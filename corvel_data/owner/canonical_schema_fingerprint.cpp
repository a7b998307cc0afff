#include "corvel_data/owner/canonical_schema_fingerprint.h"

#include "corvel_data/capture/native_local_outbox.h"
#include "corvel_data/capture/unpaired_capture_schema.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"

#include <QSet>

#include <algorithm>

#include <utility>

namespace corvel::data {

namespace {

bool anyObjectNamed(const QList<SchemaObjectEntry>& objects, QStringView prefix) {
    return std::any_of(objects.cbegin(), objects.cend(), [prefix](const SchemaObjectEntry& object) {
        return object.name.startsWith(prefix);
    });
}

// Leaves out the excluded names, each list in the snapshot's own order.
PortfolioSchemaSnapshot fingerprintedPart(const PortfolioSchemaSnapshot& snapshot,
                                          const QSet<QString>& excluded) {
    QList<SchemaObjectEntry> objects;
    for (const SchemaObjectEntry& object : snapshot.objects()) {
        if (!excluded.contains(object.name)) {
            objects.append(object);
        }
    }
    QList<SchemaTableColumns> columns;
    for (const SchemaTableColumns& table : snapshot.columns()) {
        if (!excluded.contains(table.first)) {
            columns.append(table);
        }
    }
    QList<SchemaIndexColumns> indexColumns;
    for (const SchemaIndexColumns& index : snapshot.indexColumns()) {
        if (!excluded.contains(index.first)) {
            indexColumns.append(index);
        }
    }
    return PortfolioSchemaSnapshot(snapshot.schemaVersion(), snapshot.migrationChecksum(),
                                   std::move(objects), std::move(columns), std::move(indexColumns));
}

}  // namespace

std::expected<QString, CaptureSchemaError> canonicalSchemaFingerprint(
    sqlite::Connection& connection, const SyncExtensionSchemaVerifier& verifySyncExtensionSchema,
    CanonicalSchemaFingerprintOptions options) {
    auto snapshot = capturePortfolioSchemaSnapshot(connection);
    if (!snapshot) {
        return std::unexpected(CaptureSchemaError(std::move(snapshot.error())));
    }
    const QList<SchemaObjectEntry>& objects = snapshot->objects();
    QSet<QString> excluded;

    constexpr QStringView syncPrefix = u"bw_sync_";
    if (anyObjectNamed(objects, syncPrefix)) {
        // Sync objects that nobody can vouch for are unknown objects, never silently dropped.
        if (!verifySyncExtensionSchema) {
            return std::unexpected(
                CaptureSchemaError(sync::SyncFailure{QStringLiteral("sync_schema_drift")}));
        }
        auto names = verifySyncExtensionSchema(connection);
        if (!names) {
            return std::unexpected(std::move(names.error()));
        }
        // Only the store's own objects may leave the document; a core name stays in it.
        for (const QString& name : std::as_const(*names)) {
            if (name.startsWith(syncPrefix)) {
                excluded.insert(name);
            }
        }
    }
    if (anyObjectNamed(objects, u"bw_dev_sync_")) {
        if (auto verified = verifyUnpairedCaptureSchema(connection); !verified) {
            return std::unexpected(std::move(verified.error()));
        }
        for (const QString& name : unpairedCaptureObjectNames()) {
            excluded.insert(name);
        }
    }
    if (options.queuedLocalSave && anyObjectNamed(objects, u"bw_local_outbox_")) {
        auto names = verifyNativeLocalOutboxSchemaV1(connection);
        if (!names) {
            return std::unexpected(std::move(names.error()));
        }
        excluded.unite(*names);
    }
    if (excluded.isEmpty()) {
        return snapshot->fingerprint();
    }
    return fingerprintedPart(*snapshot, excluded).fingerprint();
}

}  // namespace corvel::data
