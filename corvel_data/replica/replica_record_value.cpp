#include "corvel_data/replica/replica_record_value.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/text/utf16.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <algorithm>
#include <stdexcept>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolResult;

std::unexpected<sync::ProtocolFormatError> recordRefused() {
    return sync::protocolFailure(QString());
}

QString recordDigest(const QString& purpose, const CanonicalValue& value) {
    auto digest = sync::contentDigest(purpose, value);
    if (!digest) {
        throw std::move(digest).error();
    }
    return std::move(*digest);
}

const QString* recordText(const CanonicalMap& map, const char* key) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    return value != nullptr ? value->toString() : nullptr;
}

// "0" or an optional minus and digits without a leading zero: the only text a number of any
// size prints as.
bool isPlainInteger(QStringView text) {
    if (text.startsWith(u'-')) {
        text = text.mid(1);
        if (text == u"0") {
            return false;
        }
    }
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

}  // namespace

ReplicaRecordValue::ReplicaRecordValue(QString entity, CanonicalMap key, CanonicalMap content,
                                       QStringList identityFields)
    : entity_(std::move(entity)),
      key_(std::move(key)),
      content_(std::move(content)),
      identityFields_(std::move(identityFields)) {}

CanonicalMap ReplicaRecordValue::change(const QString& unit) const {
    return CanonicalMap{
        {"entity", entity_}, {"key", key_},       {"unit", unit},
        {"action", "set"},   {"value", content_}, {"blobs", sync::CanonicalList{}},
    };
}

QString ReplicaRecordValue::entityKey() const {
    const QString* single = key_.size() == 1 ? key_.members().front().second.toString() : nullptr;
    if (single == nullptr) {
        throw std::logic_error("a single-field key is needed for an entity key");
    }
    return entity_ + u':' + *single;
}

QString ReplicaRecordValue::digest(const ReplicaRecordFamily& family) const {
    CanonicalMap subject{{"entity", entity_}};
    subject.insert(family.valueField, content_);
    return recordDigest(family.valuePurpose, subject);
}

QString ReplicaRecordValue::identityDigest(const ReplicaRecordFamily& family) const {
    CanonicalMap identity;
    for (const QString& field : identityFields_) {
        identity.insert(field, content_.value(field));
    }
    return recordDigest(family.identityPurpose, identity);
}

ProtocolResult<ReplicaSetChange> readReplicaSetChange(const CanonicalValue& change,
                                                      const QString& unit) {
    CORVEL_PROTOCOL_TRY(sync::validateWireType(u"change", change));
    const CanonicalMap& map = *change.toObject();
    const CanonicalValue* blobs = map.find(QStringLiteral("blobs"));
    const QString* changeUnit = recordText(map, "unit");
    const QString* action = recordText(map, "action");
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(
        changeUnit != nullptr && *changeUnit == unit && action != nullptr && *action == u"set" &&
            blobs != nullptr && blobs->toArray() != nullptr && blobs->toArray()->isEmpty(),
        QString()));
    auto value = sync::object(map.value(QStringLiteral("value")));
    if (!value) {
        return std::unexpected(std::move(value).error());
    }
    const CanonicalValue key = map.value(QStringLiteral("key"));
    return ReplicaSetChange{
        .entity = *recordText(map, "entity"),
        .key = *key.toObject(),
        .value = std::move(*value),
    };
}

bool sameReplicaKey(const QString& purpose, const CanonicalMap& decoded, const CanonicalMap& sent) {
    const auto decodedDigest = sync::contentDigest(purpose, decoded);
    const auto sentDigest = sync::contentDigest(purpose, sent);
    return decodedDigest && sentDigest && *decodedDigest == *sentDigest;
}

ProtocolResult<domain::DomainId> replicaId(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return recordRefused();
    }
    auto id = domain::DomainId::parse(*text);
    if (!id) {
        return sync::protocolFailure(id.error().message());
    }
    return std::move(*id);
}

ProtocolResult<std::optional<domain::DomainId>> replicaOptionalId(const CanonicalValue& value) {
    if (value.isNull()) {
        return std::optional<domain::DomainId>();
    }
    auto id = replicaId(value);
    if (!id) {
        return std::unexpected(std::move(id).error());
    }
    return std::optional<domain::DomainId>(std::move(*id));
}

ProtocolResult<std::int64_t> replicaInteger(const CanonicalValue& value) {
    // signedDecimal takes exactly the texts a 64-bit integer prints as.
    auto number = sync::signedDecimal(value);
    if (!number) {
        return recordRefused();
    }
    return *number;
}

ProtocolResult<domain::LocalDate> replicaDate(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return recordRefused();
    }
    auto date = domain::LocalDate::parse(*text);
    if (!date) {
        return sync::protocolFailure(date.error().message());
    }
    return std::move(*date);
}

ProtocolResult<QString> replicaCurrency(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr || text->size() != 3 ||
        !std::all_of(text->cbegin(), text->cend(),
                     [](QChar unit) { return unit >= u'A' && unit <= u'Z'; })) {
        return recordRefused();
    }
    return *text;
}

ProtocolResult<QString> replicaFingerprint(const CanonicalValue& value) {
    if (!sync::hexDigest(value)) {
        return recordRefused();
    }
    return *value.toString();
}

ProtocolResult<QString> replicaText(const CanonicalValue& value, qsizetype minimum,
                                    qsizetype maximum) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return recordRefused();
    }
    const qsizetype points = base::codePointCount(*text);
    if (points < minimum || points > maximum) {
        return recordRefused();
    }
    return *text;
}

ProtocolResult<qsizetype> replicaWord(const CanonicalValue& value, const QStringList& words) {
    const QString* text = value.toString();
    const qsizetype index = text != nullptr ? words.indexOf(*text) : -1;
    if (index < 0) {
        return recordRefused();
    }
    return index;
}

ProtocolResult<ReplicaJsonText> replicaJsonText(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return recordRefused();
    }
    base::JsonReadOptions options;
    options.maxDepth = sync::kCanonicalMaxDepth;
    auto read = base::readJson(text->toUtf8(), options);
    const CanonicalMap* object = read ? read->toObject() : nullptr;
    if (object == nullptr) {
        return recordRefused();
    }
    return ReplicaJsonText{.text = *text, .object = *object};
}

ProtocolResult<std::pair<std::int64_t, QString>> replicaMoney(const CanonicalValue& value) {
    const CanonicalMap* map = value.toObject();
    if (map == nullptr || !sync::exactKeys(*map, u"minor_units currency_code")) {
        return recordRefused();
    }
    auto minor = replicaInteger(map->value(QStringLiteral("minor_units")));
    auto currency = replicaCurrency(map->value(QStringLiteral("currency_code")));
    if (!minor || !currency) {
        return recordRefused();
    }
    return std::pair{*minor, *currency};
}

ProtocolResult<std::pair<QString, QString>> replicaRatio(const CanonicalValue& value) {
    const CanonicalMap* map = value.toObject();
    if (map == nullptr || !sync::exactKeys(*map, u"numerator denominator")) {
        return recordRefused();
    }
    const QString* numerator = recordText(*map, "numerator");
    const QString* denominator = recordText(*map, "denominator");
    if (numerator == nullptr || denominator == nullptr || !isPlainInteger(*numerator) ||
        !isPlainInteger(*denominator) || denominator->startsWith(u'-') || *denominator == u"0") {
        return recordRefused();
    }
    return std::pair{*numerator, *denominator};
}

QString replicaListDigest(const char* purpose, qsizetype count,
                          const std::function<sync::CanonicalValue(qsizetype)>& elementAt) {
    // The canonical bytes of a list are its elements' canonical bytes between brackets and commas.
    base::Sha256 hash;
    hash.update(QByteArray(sync::kProtocolIdentifier) + '/' + purpose + '\n');
    hash.update("[");
    for (qsizetype index = 0; index < count; ++index) {
        if (index > 0) {
            hash.update(",");
        }
        hash.update(protocolValue(sync::canonicalBytes(elementAt(index))));
    }
    hash.update("]");
    return base::toLowerHex(hash.finish());
}

}  // namespace corvel::data
