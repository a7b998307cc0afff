#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace corvel::data {

// What one record family sets in the change form that every family shares: the unit its values
// change, the purposes of its digests and the one failure code of each boundary operation.
struct ReplicaRecordFamily {
    QString unit;             // "record" for whole rows, "configuration" for settings-like rows
    QString keyPurpose;       // compares the key of a decoded value with the change's key
    QString valuePurpose;     // digest of {"entity", valueField: content}
    QString valueField;       // "value" in some families, "content" in others
    QString identityPurpose;  // digest of the identity fields
    QString invalidValue;     // every failure of the family's decode
    QString invalidChange;    // every failure of the family's decodeChange
};

// One row of one native table in its canonical form: the table name, the key (a small map of
// texts), the value map ("codec_version" "1" and every declared field, null when absent) and the
// ordered content keys that never change once the row exists. Immutable once built.
class ReplicaRecordValue {
public:
    ReplicaRecordValue(QString entity, sync::CanonicalMap key, sync::CanonicalMap content,
                       QStringList identityFields);

    const QString& entity() const { return entity_; }
    const sync::CanonicalMap& key() const { return key_; }
    const sync::CanonicalMap& content() const { return content_; }
    const QStringList& identityFields() const { return identityFields_; }

    // {"entity", "key", "unit", "action": "set", "value": content, "blobs": []}, built anew.
    sync::CanonicalMap change(const QString& unit) const;
    // The entity, ":" and the key's single value ("stays:<id>"); the key of every value that
    // uses it has exactly one field.
    QString entityKey() const;
    // contentDigest(valuePurpose, {"entity": entity, valueField: content}). Throws
    // sync::ProtocolFormatError when the content has no canonical bytes.
    QString digest(const ReplicaRecordFamily& family) const;
    // contentDigest(identityPurpose, {field: content[field] or null, ...} in identity order).
    // Throws as digest does.
    QString identityDigest(const ReplicaRecordFamily& family) const;

private:
    QString entity_;
    sync::CanonicalMap key_;
    sync::CanonicalMap content_;
    QStringList identityFields_;
};

// The parts of a "set" change of the family's unit with no blobs, after the wire check of the
// change form; any other change is a format failure.
struct ReplicaSetChange {
    QString entity;
    sync::CanonicalMap key;
    sync::CanonicalMap value;
};
sync::ProtocolResult<ReplicaSetChange> readReplicaSetChange(const sync::CanonicalValue& change,
                                                            const QString& unit);

// contentDigest(purpose, the list of `count` elements that `elementAt` returns in order), hashed
// element by element: the same bytes, without the one-message bound that a large family's list
// would pass. Throws sync::ProtocolFormatError when an element has no canonical bytes.
QString replicaListDigest(const char* purpose, qsizetype count,
                          const std::function<sync::CanonicalValue(qsizetype)>& elementAt);

// True when both keys have the same digest under `purpose`, whatever their member order.
bool sameReplicaKey(const QString& purpose, const sync::CanonicalMap& decoded,
                    const sync::CanonicalMap& sent);

// The value a "set" change carries: the change is read with readReplicaSetChange, its value
// decoded with `decode(entity, value map)` (which returns std::expected<Value, SyncFailure>), and
// the decoded value's key() must name the change's key. Every failure is the family's
// invalidChange code.
template <class Value, class Decode>
std::expected<Value, sync::SyncFailure> decodeReplicaChange(const sync::CanonicalValue& change,
                                                            const ReplicaRecordFamily& family,
                                                            Decode&& decode) {
    auto refused = [&family] { return std::unexpected(sync::SyncFailure{family.invalidChange}); };
    auto read = readReplicaSetChange(change, family.unit);
    if (!read) {
        return refused();
    }
    std::expected<Value, sync::SyncFailure> value = decode(read->entity, read->value);
    if (!value || !sameReplicaKey(family.keyPurpose, value->key(), read->key)) {
        return refused();
    }
    return value;
}

// Field readers of the value maps, in the forms the writers make. Each refuses with a format
// failure: an id or date its parser's message, anything else an empty code.

// A canonical record id text.
sync::ProtocolResult<domain::DomainId> replicaId(const sync::CanonicalValue& value);
// Null, or a canonical record id text.
sync::ProtocolResult<std::optional<domain::DomainId>> replicaOptionalId(
    const sync::CanonicalValue& value);
// The decimal text of a signed 64-bit integer that prints back to exactly the same text.
sync::ProtocolResult<std::int64_t> replicaInteger(const sync::CanonicalValue& value);
// "YYYY-MM-DD" naming a real calendar date.
sync::ProtocolResult<domain::LocalDate> replicaDate(const sync::CanonicalValue& value);
// Three upper-case ASCII letters.
sync::ProtocolResult<QString> replicaCurrency(const sync::CanonicalValue& value);
// 64 lower-case hexadecimal digits.
sync::ProtocolResult<QString> replicaFingerprint(const sync::CanonicalValue& value);
// A text of `minimum` to `maximum` Unicode code points (both inclusive), kept as given.
sync::ProtocolResult<QString> replicaText(const sync::CanonicalValue& value, qsizetype minimum,
                                          qsizetype maximum);
// One of `words`; its index there.
sync::ProtocolResult<qsizetype> replicaWord(const sync::CanonicalValue& value,
                                            const QStringList& words);
// A text holding one JSON object (strict reader, at most 32 nested containers); the text is
// kept unchanged beside the object read from it.
struct ReplicaJsonText {
    QString text;
    sync::CanonicalMap object;
};
sync::ProtocolResult<ReplicaJsonText> replicaJsonText(const sync::CanonicalValue& value);
// {"minor_units": integer text, "currency_code": code}, exactly those keys.
sync::ProtocolResult<std::pair<std::int64_t, QString>> replicaMoney(
    const sync::CanonicalValue& value);
// {"numerator", "denominator"}, exactly those keys, each the decimal text of an integer of any
// size that prints back to the same text, the denominator above zero; the texts as given.
sync::ProtocolResult<std::pair<QString, QString>> replicaRatio(const sync::CanonicalValue& value);

}  // namespace corvel::data
