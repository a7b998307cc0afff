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

// One row of the income family of a portfolio: a stay, an income transaction, a nightly value of
// a stay or of an income adjustment, the extension row of a stay or of a transaction, or the
// receipt of a manual income operation. The value holds the row's canonical content
// ("codec_version" "1" first, then every column of its table in a fixed order; ids, dates, instants
// and integers as texts, absent values as null, the booking and payout JSON texts byte for byte as
// stored). It is made only by its decoders, which accept exactly the content a value writes, so the
// getters never fail. Immutable and shared freely between threads.
class SharedIncomeValueV1 {
public:
    // In the order `decode` tries the tables.
    enum class Kind {
        stay,               // "stays", key {"id"}
        incomeTransaction,  // "income_transactions", key {"id"}
        stayNightly,        // "stay_nightly_values", key {"id"}
        adjustmentNightly,  // "income_adjustment_nightly_values", key {"id"}
        stayExtension,      // "stay_record_extensions", key {"stay_id"}
        incomeExtension,    // "income_record_extensions", key {"income_transaction_id"}
        operationReceipt,   // "income_operation_receipts", key {"idempotency_key_hash"}
    };

    // Unit "record", purposes "income_key", "income_value" (over {"entity", "value"}) and
    // "income_identity", codes "invalid_income_value" and "invalid_income_change".
    static const ReplicaRecordFamily& family();
    static QString entityOf(Kind kind);
    static std::optional<Kind> kindOf(QStringView entity);
    // The content keys of the kind after "codec_version", in order.
    static const QStringList& fieldsOf(Kind kind);

    // The value of a content map of the named table; every failure is "invalid_income_value".
    static std::expected<SharedIncomeValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& map);
    // The value a "set" change of unit "record" carries; every failure, of decode included, is
    // "invalid_income_change".
    static std::expected<SharedIncomeValueV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);
    // The per-table decoder itself: the raw format failure (an id or date parser's message, a
    // JSON text reader's message, "unknown_or_missing_field", else an empty message).
    static sync::ProtocolResult<SharedIncomeValueV1> decodeKind(Kind kind,
                                                                const sync::CanonicalMap& map);

    Kind kind() const { return kind_; }
    const QString& entity() const { return record_.entity(); }
    const sync::CanonicalMap& key() const { return record_.key(); }
    const sync::CanonicalMap& content() const { return record_.content(); }
    const QStringList& identityFields() const { return record_.identityFields(); }
    const QString& entityKey() const { return entityKey_; }
    sync::CanonicalMap change() const;
    QString digest() const;
    QString identityDigest() const;

    // The content's text of a field, or nullopt when it is null or not a field of the kind.
    std::optional<QString> text(QStringView field) const;

private:
    SharedIncomeValueV1(Kind kind, ReplicaRecordValue record);

    Kind kind_;
    ReplicaRecordValue record_;
    QString entityKey_;
};

// The value of one stored row of one of the seven income tables, as a capture query returns it:
// the map is built from the row's columns in the table's content order, integer columns turned
// into their decimal text, everything else copied unchanged, and decoded by that table's decoder.
// A table outside the seven fails "unsupported_native_capture_table"; a row not in canonical form
// fails with the decoder's format message as the code (often empty), unconverted.
std::expected<SharedIncomeValueV1, sync::SyncFailure> decodeIncomeNativeRowV1(const QString& table,
                                                                              const SqlRow& row);

}  // namespace corvel::data
