#include "corvel_data/replica/shared_reimbursement_value_v1.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <cmath>

namespace corvel::data {

namespace {

using base::JsonValue;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::ProtocolResult;

constexpr qsizetype reimbursementPayloadLimit = 1'048'576;

const QString reimbursementClaimsEntity = QStringLiteral("reimbursement_claims");
const QString reimbursementRevisionsEntity = QStringLiteral("reimbursement_claim_versions");
const QString reimbursementOperationsEntity = QStringLiteral("reimbursement_operations");
const QString reimbursementYearEndEntity = QStringLiteral("reimbursement_year_end_checks");

std::unexpected<sync::ProtocolFormatError> reimbursementRefused() {
    return sync::protocolFailure(QString());
}

// The member equals the text exactly; a member of another JSON type never does.
ProtocolCheck reimbursementEquals(const CanonicalMap& map, const char* key, const QString& text) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    const QString* member = value != nullptr ? value->toString() : nullptr;
    return sync::requireProtocol(member != nullptr && *member == text, QString());
}

ProtocolCheck reimbursementCounterEquals(const CanonicalMap& map, const char* key,
                                         std::int64_t minimum, std::int64_t expected) {
    auto counter = scopeCounter(map.value(QLatin1String(key)), minimum);
    if (!counter) {
        return std::unexpected(std::move(counter).error());
    }
    return sync::requireProtocol(*counter == expected, QString());
}

// A payload text of at most 1,048,576 UTF-16 code units, read as one JSON object under the
// depth bound of every peer value.
ProtocolResult<std::pair<QString, base::JsonObject>> reimbursementPayload(
    const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr || text->size() > reimbursementPayloadLimit) {
        return reimbursementRefused();
    }
    base::JsonReadOptions options;
    options.maxDepth = sync::kCanonicalMaxDepth;
    auto read = base::readJson(text->toUtf8(), options);
    const base::JsonObject* object = read ? read->toObject() : nullptr;
    if (object == nullptr) {
        return reimbursementRefused();
    }
    return std::pair{*text, *object};
}

// The claim a payload holds, whose own JSON form is the payload's object.
ProtocolResult<std::pair<QString, domain::ReimbursementClaim>> reimbursementClaimPayload(
    const CanonicalValue& value) {
    auto payload = reimbursementPayload(value);
    if (!payload) {
        return std::unexpected(std::move(payload).error());
    }
    auto claim = domain::ReimbursementClaim::fromJson(payload->second);
    if (!claim) {
        return sync::protocolFailure(claim.error().message());
    }
    if (!sameReimbursementJson(claim->toJson(), payload->second)) {
        return reimbursementRefused();
    }
    return std::pair{std::move(payload->first), std::move(*claim)};
}

bool sameReimbursementNumber(const JsonValue& left, const JsonValue& right) {
    const auto asDouble = [](const JsonValue& v) {
        return v.isInteger() ? static_cast<double>(*v.toInteger()) : *v.toReal();
    };
    if (left.isInteger() && right.isInteger()) {
        return left.toInteger() == right.toInteger();
    }
    if (left.isBigInteger() || right.isBigInteger()) {
        return left == right;
    }
    if (left.isInteger() && right.isReal()) {
        // Only a whole real inside the 64-bit range can equal an integer; the bounds keep the
        // conversion defined.
        const double real = *right.toReal();
        return std::trunc(real) == real && real >= -9223372036854775808.0 &&
               real < 9223372036854775808.0 && static_cast<std::int64_t>(real) == *left.toInteger();
    }
    if (left.isReal() && right.isInteger()) {
        return sameReimbursementNumber(right, left);
    }
    return asDouble(left) == asDouble(right);
}

bool isReimbursementNumber(const JsonValue& value) {
    return value.isInteger() || value.isBigInteger() || value.isReal();
}

CanonicalMap reimbursementClaimKey(const domain::ReimbursementClaim& claim) {
    return CanonicalMap{{"id", claim.id().text()}};
}

}  // namespace

bool sameReimbursementJson(const JsonValue& left, const JsonValue& right) {
    if (isReimbursementNumber(left) && isReimbursementNumber(right)) {
        return sameReimbursementNumber(left, right);
    }
    if (left.type() != right.type()) {
        return false;
    }
    if (const base::JsonObject* a = left.toObject()) {
        const base::JsonObject* b = right.toObject();
        if (a->size() != b->size()) {
            return false;
        }
        for (const auto& [key, member] : a->members()) {
            const JsonValue* other = b->find(key);
            if (other == nullptr || !sameReimbursementJson(member, *other)) {
                return false;
            }
        }
        return true;
    }
    if (const base::JsonArray* a = left.toArray()) {
        const base::JsonArray* b = right.toArray();
        if (a->size() != b->size()) {
            return false;
        }
        for (qsizetype index = 0; index < a->size(); ++index) {
            if (!sameReimbursementJson(a->at(index), b->at(index))) {
                return false;
            }
        }
        return true;
    }
    return left == right;
}

ProtocolResult<domain::ReimbursementSourceKey> reimbursementSourceKey(QStringView text) {
    const QList<QStringView> parts = text.split(u'/');
    if (parts.size() != 5) {
        return reimbursementRefused();
    }
    const auto portfolio = domain::DomainId::parse(parts.at(0));
    const auto kind = domain::reimbursementSourceKindFromName(parts.at(1));
    const auto source = domain::DomainId::parse(parts.at(2));
    const auto property = domain::DomainId::parse(parts.at(3));
    if (!portfolio || !kind || !source || !property) {
        return reimbursementRefused();
    }
    auto key = domain::ReimbursementSourceKey::create(*portfolio, *source, *property, *kind,
                                                      parts.at(4).toString());
    if (!key) {
        return sync::protocolFailure(key.error().message());
    }
    return std::move(*key);
}

ProtocolResult<SharedReimbursementClaimV1> SharedReimbursementClaimV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(valueKeys(map,
                                  u"id portfolio_id source_kind source_id property_id "
                                  u"component version payload_json"));
    auto payload = reimbursementClaimPayload(map.value(QStringLiteral("payload_json")));
    if (!payload) {
        return std::unexpected(std::move(payload).error());
    }
    const domain::ReimbursementClaim& claim = payload->second;
    const domain::ReimbursementSourceKey& key = claim.key();
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "id", claim.id().text()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "portfolio_id", key.portfolioId().text()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "source_kind", base::enumText(key.kind())));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "source_id", key.sourceId().text()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "property_id", key.propertyId().text()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "component", key.component()));
    CORVEL_PROTOCOL_TRY(reimbursementCounterEquals(map, "version", 1, claim.version()));
    return SharedReimbursementClaimV1{.claim = std::move(payload->second),
                                      .payload = std::move(payload->first)};
}

ProtocolResult<SharedReimbursementRevisionV1> SharedReimbursementRevisionV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(valueKeys(map, u"claim_id version payload_json"));
    auto payload = reimbursementClaimPayload(map.value(QStringLiteral("payload_json")));
    if (!payload) {
        return std::unexpected(std::move(payload).error());
    }
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "claim_id", payload->second.id().text()));
    CORVEL_PROTOCOL_TRY(reimbursementCounterEquals(map, "version", 1, payload->second.version()));
    return SharedReimbursementRevisionV1{.claim = std::move(payload->second),
                                         .payload = std::move(payload->first)};
}

ProtocolResult<SharedReimbursementOperationV1> SharedReimbursementOperationV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(valueKeys(map, u"operation_id portfolio_id fingerprint"));
    auto fingerprint = replicaFingerprint(map.value(QStringLiteral("fingerprint")));
    if (!fingerprint) {
        return std::unexpected(std::move(fingerprint).error());
    }
    auto operation = replicaId(map.value(QStringLiteral("operation_id")));
    if (!operation) {
        return std::unexpected(std::move(operation).error());
    }
    auto portfolio = replicaId(map.value(QStringLiteral("portfolio_id")));
    if (!portfolio) {
        return std::unexpected(std::move(portfolio).error());
    }
    return SharedReimbursementOperationV1{.operationId = std::move(*operation),
                                          .portfolioId = std::move(*portfolio),
                                          .fingerprint = std::move(*fingerprint)};
}

ProtocolResult<SharedReimbursementYearEndV1> SharedReimbursementYearEndV1::decode(
    const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(valueKeys(
        map, u"portfolio_id property_id year currency version operation_id payload_json"));
    auto payload = reimbursementPayload(map.value(QStringLiteral("payload_json")));
    if (!payload) {
        return std::unexpected(std::move(payload).error());
    }
    auto check = domain::YearEndCheck::fromJson(payload->second);
    if (!check) {
        return sync::protocolFailure(check.error().message());
    }
    CORVEL_PROTOCOL_TRY(
        sync::requireProtocol(sameReimbursementJson(check->toJson(), payload->second), QString()));
    const domain::YearEndKey& key = check->key();
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "portfolio_id", key.portfolio.text()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "property_id", key.property.text()));
    CORVEL_PROTOCOL_TRY(reimbursementCounterEquals(map, "year", 1900, key.year));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "currency", key.currency));
    CORVEL_PROTOCOL_TRY(reimbursementCounterEquals(map, "version", 1, check->version()));
    CORVEL_PROTOCOL_TRY(reimbursementEquals(map, "operation_id", check->operationId().text()));
    for (const QString& covered : check->coveredKeys()) {
        auto source = reimbursementSourceKey(covered);
        if (!source) {
            return std::unexpected(std::move(source).error());
        }
        CORVEL_PROTOCOL_TRY(sync::requireProtocol(
            source->portfolioId() == key.portfolio && source->propertyId() == key.property,
            QString()));
    }
    return SharedReimbursementYearEndV1{.check = std::move(*check),
                                        .payload = std::move(payload->first)};
}

SharedReimbursementValueV1::SharedReimbursementValueV1(SharedReimbursementClaimV1 claim)
    : value_(std::move(claim)) {
    entityKey_ = entity() + u':' + protocolValue(sync::contentDigest(u"reimbursement_key", key()));
}

SharedReimbursementValueV1::SharedReimbursementValueV1(SharedReimbursementRevisionV1 revision)
    : value_(std::move(revision)) {
    entityKey_ = entity() + u':' + protocolValue(sync::contentDigest(u"reimbursement_key", key()));
}

SharedReimbursementValueV1::SharedReimbursementValueV1(SharedReimbursementOperationV1 operation)
    : value_(std::move(operation)) {
    entityKey_ = entity() + u':' + protocolValue(sync::contentDigest(u"reimbursement_key", key()));
}

SharedReimbursementValueV1::SharedReimbursementValueV1(SharedReimbursementYearEndV1 yearEnd)
    : value_(std::move(yearEnd)) {
    entityKey_ = entity() + u':' + protocolValue(sync::contentDigest(u"reimbursement_key", key()));
}

std::expected<SharedReimbursementValueV1, sync::SyncFailure> SharedReimbursementValueV1::decode(
    const QString& entity, const CanonicalMap& map) {
    const auto refused = [] {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_reimbursement_value")});
    };
    const auto wrap =
        [&](auto decoded) -> std::expected<SharedReimbursementValueV1, sync::SyncFailure> {
        if (!decoded) {
            return refused();
        }
        return SharedReimbursementValueV1(std::move(*decoded));
    };
    if (entity == reimbursementClaimsEntity) {
        return wrap(SharedReimbursementClaimV1::decode(map));
    }
    if (entity == reimbursementRevisionsEntity) {
        return wrap(SharedReimbursementRevisionV1::decode(map));
    }
    if (entity == reimbursementOperationsEntity) {
        return wrap(SharedReimbursementOperationV1::decode(map));
    }
    if (entity == reimbursementYearEndEntity) {
        return wrap(SharedReimbursementYearEndV1::decode(map));
    }
    return refused();
}

std::expected<SharedReimbursementValueV1, sync::SyncFailure>
SharedReimbursementValueV1::decodeChange(const CanonicalValue& change) {
    const auto refused = [] {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_reimbursement_change")});
    };
    auto read = readReplicaSetChange(change, QStringLiteral("record"));
    if (!read) {
        return refused();
    }
    auto value = decode(read->entity, read->value);
    if (!value || !sameReimbursementJson(value->key(), read->key)) {
        return refused();
    }
    return value;
}

QString SharedReimbursementValueV1::entity() const {
    switch (value_.index()) {
        case 0:
            return reimbursementClaimsEntity;
        case 1:
            return reimbursementRevisionsEntity;
        case 2:
            return reimbursementOperationsEntity;
        default:
            return reimbursementYearEndEntity;
    }
}

CanonicalMap SharedReimbursementValueV1::key() const {
    if (const auto* held = claim()) {
        return reimbursementClaimKey(held->claim);
    }
    if (const auto* held = revision()) {
        return CanonicalMap{{"claim_id", held->claim.id().text()},
                            {"version", QString::number(held->claim.version())}};
    }
    if (const auto* held = operation()) {
        return CanonicalMap{{"operation_id", held->operationId.text()}};
    }
    const domain::YearEndCheck& check = yearEnd()->check;
    return CanonicalMap{{"portfolio_id", check.key().portfolio.text()},
                        {"property_id", check.key().property.text()},
                        {"year", QString::number(check.key().year)},
                        {"currency", check.key().currency},
                        {"version", QString::number(check.version())}};
}

CanonicalMap SharedReimbursementValueV1::content() const {
    if (const auto* held = claim()) {
        const domain::ReimbursementSourceKey& key = held->claim.key();
        return CanonicalMap{{"codec_version", "1"},
                            {"id", held->claim.id().text()},
                            {"portfolio_id", key.portfolioId().text()},
                            {"source_kind", base::enumText(key.kind())},
                            {"source_id", key.sourceId().text()},
                            {"property_id", key.propertyId().text()},
                            {"component", key.component()},
                            {"version", QString::number(held->claim.version())},
                            {"payload_json", held->payload}};
    }
    if (const auto* held = revision()) {
        return CanonicalMap{{"codec_version", "1"},
                            {"claim_id", held->claim.id().text()},
                            {"version", QString::number(held->claim.version())},
                            {"payload_json", held->payload}};
    }
    if (const auto* held = operation()) {
        return CanonicalMap{{"codec_version", "1"},
                            {"operation_id", held->operationId.text()},
                            {"portfolio_id", held->portfolioId.text()},
                            {"fingerprint", held->fingerprint}};
    }
    const SharedReimbursementYearEndV1& held = *yearEnd();
    const domain::YearEndKey& key = held.check.key();
    return CanonicalMap{{"codec_version", "1"},
                        {"portfolio_id", key.portfolio.text()},
                        {"property_id", key.property.text()},
                        {"year", QString::number(key.year)},
                        {"currency", key.currency},
                        {"version", QString::number(held.check.version())},
                        {"operation_id", held.check.operationId().text()},
                        {"payload_json", held.payload}};
}

CanonicalMap SharedReimbursementValueV1::change() const {
    return CanonicalMap{{"entity", entity()}, {"key", key()},
                        {"unit", "record"},   {"action", "set"},
                        {"value", content()}, {"blobs", sync::CanonicalList{}}};
}

QString SharedReimbursementValueV1::digest() const {
    return protocolValue(sync::contentDigest(
        u"reimbursement", CanonicalMap{{"entity", entity()}, {"content", content()}}));
}

const domain::DomainId& SharedReimbursementValueV1::portfolioId() const {
    if (const auto* held = claim()) {
        return held->claim.key().portfolioId();
    }
    if (const auto* held = revision()) {
        return held->claim.key().portfolioId();
    }
    if (const auto* held = operation()) {
        return held->portfolioId;
    }
    return yearEnd()->check.key().portfolio;
}

}  // namespace corvel::data
