#pragma once

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

namespace corvel::data {

// One row of the CSV import tables of a portfolio as a replica value: an import batch, a listing
// mapping, an imported row or the link from a row to the record its commit created. The value
// holds the row's canonical content ("codec_version" "1", then every travelling column in table
// order; ids, enumerations, dates and instants as their texts, the row index, mapping version and
// amounts as decimal text, user_confirmed as a JSON boolean, absent values as null). The local
// safe failure code of batches and rows never travels. Keyed by {"id"}; the entity key is the
// table,
// ":" and the id. Made only by its decoders, which accept exactly the content a value writes.
// Immutable and shared freely between threads.
class SharedImportValueV1 {
public:
    enum class Kind {
        batch,    // "import_batches"
        mapping,  // "import_listing_mappings"
        row,      // "import_rows"
        link,     // "import_record_links"
    };

    // Unit "record", digest purpose "import_record" over {"entity", "content"}, codes
    // "invalid_import_record" and "invalid_import_change".
    static const ReplicaRecordFamily& family();
    static QString entityOf(Kind kind);
    static std::optional<Kind> kindOf(QStringView entity);
    // The content keys of the kind after "codec_version", in table order.
    static const QStringList& fieldsOf(Kind kind);
    // The content keys that may change once the value exists; every other key is provenance.
    static const QStringList& mutableFieldsOf(Kind kind);

    // The value of a content map of the named table; every failure is "invalid_import_record".
    static std::expected<SharedImportValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& map);
    // The value a "set" change of unit "record" without blobs carries, whose key is exactly
    // {"id"} naming the decoded record; every failure is "invalid_import_change".
    static std::expected<SharedImportValueV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);
    // The per-kind decoder: the exact key set, each field rule, then the kind's own rules. A
    // breach is the raw format failure (an id or date parser's message,
    // "unknown_or_missing_field", else an empty message).
    static sync::ProtocolResult<SharedImportValueV1> decodeKind(Kind kind,
                                                                const sync::CanonicalMap& map);

    Kind kind() const { return kind_; }
    const QString& entity() const { return record_.entity(); }
    const sync::CanonicalMap& key() const { return record_.key(); }
    const sync::CanonicalMap& content() const { return record_.content(); }
    const QString& entityKey() const { return entityKey_; }
    // The record id text.
    const QString& id() const { return id_; }
    sync::CanonicalMap change() const;
    QString digest() const;

    // The content's text of a field, or nullopt when it is null or not a text field of the kind.
    std::optional<QString> text(QStringView field) const;
    // The content's text of a field that the kind always fills; empty when it does not.
    QString required(QStringView field) const;

private:
    SharedImportValueV1(Kind kind, ReplicaRecordValue record);

    Kind kind_;
    ReplicaRecordValue record_;
    QString id_;
    QString entityKey_;
};

// The value of one stored row of one of the four import tables, as a capture query returns it:
// every column under its own name, the mapping's user_confirmed true exactly when it is the integer
// 1, the integer columns as their decimal text, everything else as stored; then decoded by that
// table's decoder. A table outside the four fails "unsupported_native_capture_table"; a row not in
// canonical form fails with the decoder's format message as the code, unconverted.
std::expected<SharedImportValueV1, sync::SyncFailure> decodeImportNativeRowV1(const QString& table,
                                                                              const SqlRow& row);

}  // namespace corvel::data
