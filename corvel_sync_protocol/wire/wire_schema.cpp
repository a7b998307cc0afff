#include "corvel_sync_protocol/wire/wire_schema.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/wire/version_vector.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr qsizetype kChunkDataMaxChars = 349'526;
constexpr qsizetype kHostMaxChars = 253;

using ScalarRule = ProtocolCheck (*)(const CanonicalValue&);
using SemanticRule = ProtocolCheck (*)(const CanonicalMap&);

struct Field {
    QString name;
    QString type;
};

struct RecordType {
    QList<Field> required;
    QList<Field> optional;
    SemanticRule rule = nullptr;
};

// Fields written as "name:type name:type ...", in validation order.
QList<Field> fields(QStringView layout) {
    QList<Field> result;
    for (const QStringView item : layout.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        result.append(Field{item.left(colon).toString(), item.mid(colon + 1).toString()});
    }
    return result;
}

const CanonicalValue& at(const CanonicalMap& map, const QString& key) {
    return *map.find(key);
}

const QString& checkedTextAt(const CanonicalMap& map, const QString& key) {
    return *at(map, key).toString();
}

const CanonicalList& listAt(const CanonicalMap& map, const QString& key) {
    return *at(map, key).toArray();
}

const CanonicalMap& mapAt(const CanonicalMap& map, const QString& key) {
    return *at(map, key).toObject();
}

QString sha256Hex(const QByteArray& bytes) {
    return base::Sha256::hexDigest(bytes);
}

bool isLowerAlnum(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// ---- scalar rules -------------------------------------------------------------------------

ProtocolCheck equalText(const CanonicalValue& value, QStringView expected, const char* code) {
    const QString* text = value.toString();
    return requireProtocol(text != nullptr && *text == expected, code);
}

ProtocolCheck oneOfTexts(const CanonicalValue& value, std::initializer_list<QStringView> allowed) {
    const QString* text = value.toString();
    if (text != nullptr) {
        for (const QStringView option : allowed) {
            if (*text == option) {
                return {};
            }
        }
    }
    return protocolFailure(u"invalid_enum"_s);
}

ProtocolCheck scalarHex(const CanonicalValue& value) {
    return hexDigest(value);
}

ProtocolCheck scalarNullableHex(const CanonicalValue& value) {
    if (value.isNull()) {
        return {};
    }
    return hexDigest(value);
}

ProtocolCheck scalarU64(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(unsignedDecimal(value));
    return {};
}

ProtocolCheck scalarPositive(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(unsignedDecimal(value, true));
    return {};
}

ProtocolCheck scalarI64(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(signedDecimal(value));
    return {};
}

ProtocolCheck scalarKey(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(tokenBytes(value, 32));
    return {};
}

ProtocolCheck scalarSignature(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(tokenBytes(value, 64));
    return {};
}

ProtocolCheck scalarWire(const CanonicalValue& value) {
    return equalText(value, QLatin1StringView(kProtocolIdentifier).toString(), "unsupported_wire");
}

ProtocolCheck scalarOne(const CanonicalValue& value) {
    return equalText(value, u"1", "unsupported_contract");
}

ProtocolCheck scalarSchema(const CanonicalValue& value) {
    return equalText(value, u"61", "unsupported_schema");
}

ProtocolCheck scalarTrue(const CanonicalValue& value) {
    return requireProtocol(value.toBool() == std::optional<bool>(true),
                           "explicit_confirmation_required");
}

ProtocolCheck scalarBool(const CanonicalValue& value) {
    return requireProtocol(value.isBool(), "expected_boolean");
}

ProtocolCheck scalarJson(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(canonicalBytes(value));
    return {};
}

ProtocolCheck scalarJsonObject(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(object(value));
    CORVEL_PROTOCOL_TRY(canonicalBytes(value));
    return {};
}

ProtocolCheck scalarVector(const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(readVector(value));
    return {};
}

bool isName(QStringView text) {
    if (text.isEmpty() || text.size() > 80) {
        return false;
    }
    if (text.front() < u'a' || text.front() > u'z') {
        return false;
    }
    for (const QChar c : text) {
        if (!isLowerAlnum(c.unicode()) && c != u'_') {
            return false;
        }
    }
    return true;
}

ProtocolCheck scalarName(const CanonicalValue& value) {
    const QString* text = value.toString();
    return requireProtocol(text != nullptr && isName(*text), "invalid_name");
}

ProtocolCheck scalarText(const CanonicalValue& value) {
    const QString* text = value.toString();
    bool ok = text != nullptr && !text->isEmpty() && text->size() <= kWireTextMaxUnits;
    if (ok) {
        for (const QChar c : *text) {
            if (c.unicode() < 0x20) {
                ok = false;
                break;
            }
        }
    }
    return requireProtocol(ok, "invalid_text");
}

bool isDottedDecimalPart(QStringView part, int& value) {
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0')) {
        return false;
    }
    value = 0;
    for (const QChar c : part) {
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 255;
}

// ^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$
bool isHostLabel(QStringView label) {
    if (label.isEmpty() || label.size() > 63) {
        return false;
    }
    if (!isLowerAlnum(label.front().unicode()) || !isLowerAlnum(label.back().unicode())) {
        return false;
    }
    return std::all_of(label.cbegin(), label.cend(),
                       [](QChar c) { return isLowerAlnum(c.unicode()) || c == u'-'; });
}

ProtocolCheck scalarHost(const CanonicalValue& value) {
    const QString* text = value.toString();
    CORVEL_PROTOCOL_TRY(requireProtocol(
        text != nullptr && !text->isEmpty() && text->size() <= kHostMaxChars, "invalid_endpoint"));
    const bool dotted = std::all_of(text->cbegin(), text->cend(),
                                    [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
    if (dotted) {
        const auto parts = QStringView(*text).split(u'.');
        bool ok = parts.size() == 4;
        for (qsizetype i = 0; ok && i < parts.size(); ++i) {
            int part = 0;
            ok = isDottedDecimalPart(parts[i], part) && (i != 0 || (part >= 1 && part <= 223));
        }
        return requireProtocol(ok, "invalid_address");
    }
    for (const QStringView label : QStringView(*text).split(u'.')) {
        CORVEL_PROTOCOL_TRY(requireProtocol(isHostLabel(label), "invalid_hostname"));
    }
    return {};
}

ProtocolCheck scalarPort(const CanonicalValue& value) {
    const auto port = unsignedDecimal(value);
    CORVEL_PROTOCOL_TRY(port);
    return requireProtocol(*port >= 1024 && *port <= 65535, "invalid_port");
}

ProtocolCheck scalarTtl(const CanonicalValue& value) {
    const auto ttl = unsignedDecimal(value, true);
    CORVEL_PROTOCOL_TRY(ttl);
    return requireProtocol(*ttl <= kInvitationMaxLifetimeMs, "invalid_ttl");
}

ProtocolCheck scalarChunkSize(const CanonicalValue& value) {
    return equalText(value, u"262144", "unsupported_chunk_size");
}

ProtocolCheck scalarSas(const CanonicalValue& value) {
    const QString* text = value.toString();
    bool ok = text != nullptr && text->size() == 6;
    for (qsizetype i = 0; ok && i < text->size(); ++i) {
        ok = text->at(i) >= u'0' && text->at(i) <= u'9';
    }
    return requireProtocol(ok, "invalid_verification");
}

// A list of at most 256 elements of one scalar type, strictly ascending by code unit.
ProtocolCheck ascendingList(const CanonicalValue& value, ScalarRule element) {
    const CanonicalList* list = value.toArray();
    CORVEL_PROTOCOL_TRY(
        requireProtocol(list != nullptr && list->size() <= kWireListMaxElements, "list_limit"));
    for (const CanonicalValue& item : *list) {
        CORVEL_PROTOCOL_TRY(element(item));
    }
    for (qsizetype i = 1; i < list->size(); ++i) {
        CORVEL_PROTOCOL_TRY(requireProtocol(*list->at(i - 1).toString() < *list->at(i).toString(),
                                            "unsorted_or_duplicate"));
    }
    return {};
}

ProtocolCheck scalarNames(const CanonicalValue& value) {
    return ascendingList(value, scalarName);
}

ProtocolCheck scalarHashes(const CanonicalValue& value) {
    return ascendingList(value, scalarHex);
}

ProtocolCheck scalarChunkData(const CanonicalValue& value) {
    const QString* text = value.toString();
    bool ok = text != nullptr && !text->isEmpty() && text->size() <= kChunkDataMaxChars;
    if (ok) {
        // The strict decoder refuses any character outside A-Z a-z 0-9 - _ and any
        // text that would not re-encode to itself.
        const auto bytes = base::decodeBase64Url(QStringView(*text));
        ok = bytes.has_value() && bytes->size() <= kBlobChunkBytes;
    }
    return requireProtocol(ok, "invalid_chunk");
}

ProtocolCheck scalarChannel(const CanonicalValue& value) {
    return oneOfTexts(value, {u"development", u"production"});
}

ProtocolCheck scalarQuality(const CanonicalValue& value) {
    return oneOfTexts(value, {u"anchored", u"uncertain"});
}

ProtocolCheck scalarAction(const CanonicalValue& value) {
    return oneOfTexts(value, {u"set", u"delete", u"restore"});
}

ProtocolCheck scalarRole(const CanonicalValue& value) {
    return oneOfTexts(value, {u"owner", u"replica"});
}

ProtocolCheck scalarMemberState(const CanonicalValue& value) {
    return oneOfTexts(value, {u"active", u"revoked"});
}

ProtocolCheck scalarContentClass(const CanonicalValue& value) {
    return oneOfTexts(value, {u"current_records", u"retained_revisions", u"tombstones", u"blobs",
                            u"operation_history"});
}

ProtocolCheck scalarRepresentation(const CanonicalValue& value) {
    return oneOfTexts(value, {u"source", u"normalized"});
}

ProtocolCheck scalarReplicaSection(const CanonicalValue& value) {
    return oneOfTexts(value, {u"evidence", u"manifest"});
}

ProtocolCheck scalarEvidenceType(const CanonicalValue& value) {
    return oneOfTexts(value, {u"clock", u"resolution", u"checkpoint"});
}

ProtocolCheck scalarErrorCode(const CanonicalValue& value) {
    return oneOfTexts(
        value, {u"incompatible", u"unauthorized", u"expired", u"revoked", u"gap", u"equivocation",
                u"invalid_domain", u"missing_blob", u"snapshot_required", u"busy", u"capacity",
                u"cancelled", u"retry_later"});
}

// ---- semantic rules -----------------------------------------------------------------------

// The changes of an initial snapshot are all "set", except the delete of an
// attachment's record that is paired with exactly one removal marker of the same key.
ProtocolResult<bool> initialSnapshotHolds(const CanonicalList& changes) {
    static const QString entity = u"entity"_s;
    static const QString unit = u"unit"_s;
    static const QString action = u"action"_s;
    static const QString key = u"key"_s;
    static const QString value = u"value"_s;
    static const QString attachment = u"attachment_metadata"_s;

    QList<QString> removalKeys;
    bool removalsRead = false;
    for (const CanonicalValue& item : changes) {
        const CanonicalMap& change = *item.toObject();
        const QString& act = checkedTextAt(change, action);
        if (act == u"set") {
            continue;
        }
        if (act != u"delete" || checkedTextAt(change, entity) != attachment ||
            checkedTextAt(change, unit) != u"record") {
            return false;
        }
        if (!removalsRead) {
            for (const CanonicalValue& other : changes) {
                const CanonicalMap& candidate = *other.toObject();
                if (checkedTextAt(candidate, entity) == attachment &&
                    checkedTextAt(candidate, unit) == u"removal" &&
                    checkedTextAt(candidate, action) == u"set" && at(candidate, value).isObject()) {
                    const auto digest = contentDigest(u"initial_removal_key", at(candidate, key));
                    CORVEL_PROTOCOL_TRY(digest);
                    removalKeys.append(*digest);
                }
            }
            removalsRead = true;
        }
        const auto deleted = contentDigest(u"initial_removal_key", at(change, key));
        CORVEL_PROTOCOL_TRY(deleted);
        if (removalKeys.count(*deleted) != 1) {
            return false;
        }
    }
    return true;
}

ProtocolCheck ruleOperation(const CanonicalMap& operation) {
    const auto seq = unsignedDecimal(at(operation, u"seq"_s), true);
    CORVEL_PROTOCOL_TRY(seq);
    const auto context = readVector(at(operation, u"context"_s));
    CORVEL_PROTOCOL_TRY(context);
    const QString& origin = checkedTextAt(operation, u"origin"_s);
    const bool firstOfOrigin = *seq == 1;
    CORVEL_PROTOCOL_TRY(requireProtocol(
        context->value(origin, 0) == *seq - 1 && at(operation, u"prev"_s).isNull() == firstOfOrigin,
        "origin_chain_gap"));

    const CanonicalList& changes = listAt(operation, u"changes"_s);
    CORVEL_PROTOCOL_TRY(requireProtocol(!changes.isEmpty(), "empty_operation"));

    const CanonicalValue* mutationBatch = operation.find(u"mutation_batch"_s);
    const CanonicalValue* initialBatch = operation.find(u"initial_batch"_s);
    if (mutationBatch != nullptr) {
        const CanonicalMap& batch = *mutationBatch->toObject();
        const auto count = unsignedDecimal(at(batch, u"count"_s), true);
        CORVEL_PROTOCOL_TRY(count);
        const auto index = unsignedDecimal(at(batch, u"index"_s), true);
        CORVEL_PROTOCOL_TRY(index);
        const auto start = unsignedDecimal(at(batch, u"start"_s), true);
        CORVEL_PROTOCOL_TRY(start);
        const bool ok = initialBatch == nullptr && *count > 1 &&
                        *count <= kMutationBatchMaxMembers && *index <= *count &&
                        *start - 1 <= kU64Max - *count && *seq == *start + *index - 1;
        CORVEL_PROTOCOL_TRY(requireProtocol(ok, "invalid_mutation_batch"));
    }
    if (initialBatch != nullptr) {
        const CanonicalMap& batch = *initialBatch->toObject();
        const auto count = unsignedDecimal(at(batch, u"count"_s), true);
        CORVEL_PROTOCOL_TRY(count);
        const auto index = unsignedDecimal(at(batch, u"index"_s), true);
        CORVEL_PROTOCOL_TRY(index);
        bool ok = !operation.contains(u"generation"_s) && *count <= kInitialBatchMaxOperations &&
                  *seq <= *count && *index == *seq;
        for (auto it = context->constBegin(); ok && it != context->constEnd(); ++it) {
            ok = it.key() == origin;
        }
        if (ok) {
            const auto snapshot = initialSnapshotHolds(changes);
            CORVEL_PROTOCOL_TRY(snapshot);
            ok = *snapshot;
        }
        CORVEL_PROTOCOL_TRY(requireProtocol(ok, "invalid_initial_batch"));
    }

    QString previousKey;
    for (const CanonicalValue& change : changes) {
        const auto unitKey = changeUnitKey(*change.toObject());
        CORVEL_PROTOCOL_TRY(unitKey);
        CORVEL_PROTOCOL_TRY(requireProtocol(previousKey.isNull() || previousKey < *unitKey,
                                            "unsorted_or_duplicate"));
        previousKey = *unitKey;
    }
    return {};
}

ProtocolCheck ruleChange(const CanonicalMap& change) {
    CORVEL_PROTOCOL_TRY(requireProtocol(
        (checkedTextAt(change, u"action"_s) == u"delete") == at(change, u"value"_s).isNull(),
        "invalid_delete_payload"));
    return requireProtocol(!mapAt(change, u"key"_s).isEmpty(), "empty_entity_key");
}

ProtocolCheck ruleMembership(const CanonicalMap& membership) {
    CORVEL_PROTOCOL_TRY(requireProtocol(
        listAt(membership, u"gc_floor"_s).isEmpty() || !listAt(membership, u"coverage"_s).isEmpty(),
        "missing_gc_coverage"));
    const CanonicalList& members = listAt(membership, u"members"_s);
    CORVEL_PROTOCOL_TRY(requireProtocol(
        !members.isEmpty() && members.size() <= kMembershipMaxMembers, "membership_limit"));
    for (qsizetype i = 1; i < members.size(); ++i) {
        CORVEL_PROTOCOL_TRY(requireProtocol(checkedTextAt(*members[i - 1].toObject(), u"device"_s) <
                                                checkedTextAt(*members[i].toObject(), u"device"_s),
                                            "unsorted_or_duplicate"));
    }
    QSet<QString> origins;
    for (const CanonicalValue& member : members) {
        const QString& origin = checkedTextAt(*member.toObject(), u"origin"_s);
        CORVEL_PROTOCOL_TRY(requireProtocol(!origins.contains(origin), "duplicate_origin"));
        origins.insert(origin);
    }
    int activeOwners = 0;
    bool ownerMatches = false;
    for (const CanonicalValue& member : members) {
        const CanonicalMap& map = *member.toObject();
        if (checkedTextAt(map, u"role"_s) == u"owner" &&
            checkedTextAt(map, u"state"_s) == u"active") {
            ++activeOwners;
            ownerMatches = checkedTextAt(map, u"device"_s) == checkedTextAt(membership, u"owner"_s);
        }
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(activeOwners == 1 && ownerMatches, "invalid_owner"));
    return requireProtocol(
        (checkedTextAt(membership, u"epoch"_s) == u"1") == at(membership, u"previous"_s).isNull(),
        "membership_chain_gap");
}

// The device id is the SHA-256 of the public key, so a record cannot name a key
// that is not the device's own.
ProtocolCheck requireKeyIdentity(const CanonicalMap& map, const QString& idField) {
    const auto key = tokenBytes(at(map, u"public_key"_s), 32);
    CORVEL_PROTOCOL_TRY(key);
    return requireProtocol(sha256Hex(*key) == checkedTextAt(map, idField), "identity_key_mismatch");
}

ProtocolCheck ruleMember(const CanonicalMap& member) {
    CORVEL_PROTOCOL_TRY(requireKeyIdentity(member, u"device"_s));
    return requireProtocol(checkedTextAt(member, u"state"_s) != u"active" ||
                               checkedTextAt(member, u"cutoff"_s) == u"0",
                           "active_member_cutoff");
}

ProtocolCheck ruleEnrollRequest(const CanonicalMap& body) {
    return requireKeyIdentity(body, u"phone"_s);
}

ProtocolCheck ruleInvitation(const CanonicalMap& invitation) {
    const CanonicalList& endpoints = listAt(invitation, u"endpoints"_s);
    CORVEL_PROTOCOL_TRY(requireProtocol(
        !endpoints.isEmpty() && endpoints.size() <= kInvitationMaxEndpoints, "endpoint_limit"));
    return requireKeyIdentity(invitation, u"desktop"_s);
}

ProtocolCheck ruleBlobChunk(const CanonicalMap& body) {
    const auto data = base::decodeBase64Url(QStringView(checkedTextAt(body, u"data"_s)));
    CORVEL_PROTOCOL_TRY(requireProtocol(data.has_value(), "invalid_chunk"));
    const auto length = unsignedDecimal(at(body, u"length"_s));
    CORVEL_PROTOCOL_TRY(length);
    CORVEL_PROTOCOL_TRY(
        requireProtocol(*length == static_cast<std::uint64_t>(data->size()) &&
                            sha256Hex(*data) == checkedTextAt(body, u"chunk_hash"_s),
                        "chunk_corrupt"));
    const auto offset = unsignedDecimal(at(body, u"offset"_s));
    CORVEL_PROTOCOL_TRY(offset);
    return requireProtocol(*offset % kBlobChunkBytes == 0, "chunk_alignment");
}

ProtocolCheck ruleManifestPage(const CanonicalMap& body) {
    QString previous;
    for (const CanonicalValue& item : listAt(body, u"entries"_s)) {
        const CanonicalMap& entry = *item.toObject();
        const QString key =
            checkedTextAt(entry, u"content_class"_s) + u':' + checkedTextAt(entry, u"key"_s);
        CORVEL_PROTOCOL_TRY(
            requireProtocol(previous.isNull() || previous < key, "unsorted_or_duplicate"));
        previous = key;
    }
    return {};
}

ProtocolCheck ruleCheckpoint(const CanonicalMap& body) {
    const auto staged = readVector(at(body, u"staged"_s));
    CORVEL_PROTOCOL_TRY(staged);
    const auto applied = readVector(at(body, u"applied"_s));
    CORVEL_PROTOCOL_TRY(applied);
    return requireProtocol(vectorCovers(*staged, *applied), "applied_beyond_staged");
}

ProtocolCheck ruleHello(const CanonicalMap& body) {
    static const QStringList mandatory{u"blob_sha256_v1"_s,  u"canonical_v1"_s,
                                       u"causal_units_v1"_s, u"full_manifest_v1"_s,
                                       u"membership_v1"_s,   u"schema61_content1"_s};
    QSet<QString> offered;
    for (const CanonicalValue& name : listAt(body, u"capabilities"_s)) {
        offered.insert(*name.toString());
    }
    QSet<QString> required;
    for (const CanonicalValue& name : listAt(body, u"required"_s)) {
        required.insert(*name.toString());
    }
    bool ok = offered.contains(required);
    for (const QString& name : mandatory) {
        ok = ok && required.contains(name);
    }
    return requireProtocol(ok, "missing_required_capability");
}

ProtocolCheck ruleBlobAck(const CanonicalMap& body) {
    std::uint64_t end = 0;
    for (const CanonicalValue& item : listAt(body, u"verified_ranges"_s)) {
        const CanonicalMap& range = *item.toObject();
        const auto offset = unsignedDecimal(at(range, u"offset"_s));
        CORVEL_PROTOCOL_TRY(offset);
        CORVEL_PROTOCOL_TRY(requireProtocol(*offset >= end, "overlapping_blob_ranges"));
        const auto length = unsignedDecimal(at(range, u"length"_s), true);
        CORVEL_PROTOCOL_TRY(length);
        CORVEL_PROTOCOL_TRY(requireProtocol(*length <= kU64Max - *offset, "range_overflow"));
        end = *offset + *length;
    }
    return {};
}

// ---- the schema ---------------------------------------------------------------------------

struct Schema {
    QHash<QString, RecordType> records;
    QHash<QString, QString> lists;
    QHash<QString, ScalarRule> scalars;
};

const Schema& schema() {
    static const Schema instance = [] {
        Schema s;
        const QList<Field> generation = fields(u"generation:hex");
        auto record = [&s](QStringView name, QStringView required, SemanticRule rule = nullptr,
                           QList<Field> optional = {}) {
            s.records.insert(name.toString(), RecordType{fields(required), optional, rule});
        };
        // Message kinds.
        record(u"mesh_introduction", u"chain:signed_memberships hello:json_object");
        record(u"mesh_request", u"command:name payload:json_object");
        record(u"mesh_response", u"payload:json_object");
        record(u"replica_restore",
               u"snapshot:hex permit:json_object items:signed_operations "
               u"clocks:clock_calibrations",
               nullptr, generation);
        record(u"replica_probe", u"", nullptr, generation);
        record(u"replica_push", u"items:signed_operations clocks:clock_calibrations", nullptr,
               generation);
        record(u"replica_pull", u"origin:hex after:u64 through:u64", nullptr, generation);
        record(u"replica_batch", u"items:signed_operations clocks:clock_calibrations last:bool",
               nullptr, generation);
        record(u"replica_capture", u"snapshot:hex boundary:vector permit:json_object", nullptr,
               generation);
        record(u"replica_page_request", u"snapshot:hex page:u64 section:replica_section", nullptr,
               generation);
        record(u"replica_page", u"snapshot:hex page:u64 items:evidence_items last:bool", nullptr,
               generation);
        record(u"replica_evidence", u"snapshot:hex items:evidence_items", nullptr, generation);
        record(u"replica_repair", u"snapshot:hex", nullptr, generation);
        record(u"replica_verify", u"snapshot:hex root:hex tail:vector", nullptr, generation);
        record(u"replica_close", u"snapshot:hex", nullptr, generation);
        record(u"replica_ok", u"snapshot:hex", nullptr, generation);
        record(u"clock_calibration", u"anchor:clock_anchor signature:signature");
        record(u"enroll_request",
               u"invitation_id:hex phone:hex public_key:key phone_nonce:key secret:key",
               ruleEnrollRequest);
        record(u"enroll_challenge",
               u"invitation_id:hex desktop_origin:hex desktop_nonce:key transcript:hex "
               u"verification:sas signature:signature");
        record(u"enroll_confirm",
               u"transcript:hex approved:true membership:signed_membership "
               u"predecessors:signed_memberships signature:signature");
        record(u"enroll_ack", u"transcript:hex membership_hash:hex paired:true");
        record(u"hello",
               u"wire_min:one wire_max:one schema:schema content_contract:one "
               u"capabilities:names required:names membership_hash:hex nonce:key "
               u"tls_binding:hex signature:signature",
               ruleHello);
        record(u"membership_update", u"membership:signed_membership");
        record(u"operations", u"items:signed_operations", nullptr, generation);
        record(u"checkpoint",
               u"signature:signature membership_hash:hex applied:vector staged:vector",
               ruleCheckpoint, generation);
        record(u"manifest_request", u"snapshot:hex boundary:vector content_contract:one", nullptr,
               generation);
        record(u"manifest_page",
               u"snapshot:hex membership_hash:hex boundary:vector gc_floor:vector page:u64 "
               u"entries:entries last:bool",
               ruleManifestPage, generation);
        record(u"reconcile_ack",
               u"snapshot:hex membership_hash:hex boundary:vector tail:vector root:hex "
               u"blobs_verified:true",
               nullptr, generation);
        record(u"blob_offer", u"snapshot:hex descriptor:blob", nullptr, generation);
        record(u"blob_offer_request", u"descriptor:blob", nullptr, generation);
        record(u"blob_chunk_request", u"descriptor:blob offset:u64", nullptr, generation);
        record(u"blob_chunk", u"hash:hex offset:u64 length:positive chunk_hash:hex data:chunk_data",
               ruleBlobChunk, generation);
        record(u"blob_ack", u"hash:hex verified_ranges:ranges complete:bool", ruleBlobAck,
               generation);
        record(u"error", u"code:error_code retryable:bool related_request:hex");

        // Record types.
        record(u"session_probe", u"wire:wire client_nonce:key");
        record(u"session_endpoint",
               u"wire:wire channel:channel environment:hex server:hex client_nonce:key "
               u"session:hex tls_pin:hex");
        record(u"signed_session_endpoint", u"proof:session_endpoint signature:signature");
        record(u"pairing_transcript",
               u"invitation_hash:hex environment:hex channel:channel phone:hex desktop:hex "
               u"phone_nonce:key desktop_nonce:key session:hex");
        record(u"clock_anchor",
               u"environment:hex channel:channel membership:hex origin:hex issuer:hex "
               u"base_ms:u64 previous:nullable_hex quality:quality nonce:key");
        record(u"initial_batch", u"digest:hex index:u64 count:u64");
        record(u"mutation_batch",
               u"digest:hex index:positive count:positive start:positive edit_clock:clock");
        record(u"endpoint", u"host:host port:port");
        record(u"point", u"origin:hex seq:u64");
        record(u"clock", u"millis:u64 counter:u64 observed_ms:i64 quality:quality anchor:hex");
        record(u"change",
               u"entity:name key:json_object unit:name action:action value:json "
               u"blobs:hashes",
               ruleChange);
        record(u"operation",
               u"environment:hex channel:channel membership:hex origin:hex seq:positive "
               u"prev:nullable_hex context:vector clock:clock changes:changes",
               ruleOperation,
               fields(u"generation:hex initial_batch:initial_batch mutation_batch:mutation_batch"));
        record(u"signed_operation", u"operation:operation signature:signature");
        record(u"member",
               u"device:hex public_key:key origin:hex role:role state:member_state cutoff:u64",
               ruleMember);
        record(u"membership",
               u"environment:hex channel:channel epoch:positive previous:nullable_hex owner:hex "
               u"members:members gc_floor:vector coverage:hashes",
               ruleMembership);
        record(u"signed_membership", u"record:membership signature:signature");
        record(u"entry", u"content_class:content_class key:hex hash:hex");
        record(u"blob",
               u"hash:hex length:positive media_type:text attachment:text revision:hex "
               u"representation:representation chunk_bytes:chunk_size");
        record(u"invitation",
               u"wire:wire channel:channel invitation_id:hex desktop:hex public_key:key "
               u"tls_pin:hex endpoints:endpoints secret:key expires_ms:u64 lifetime_ms:ttl",
               ruleInvitation, fields(u"session_port:port"));
        record(u"evidence_item", u"type:evidence_type id:hex payload:json_object");
        record(u"range", u"offset:u64 length:positive");

        s.lists = {
            {u"endpoints"_s, u"endpoint"_s},
            {u"members"_s, u"member"_s},
            {u"changes"_s, u"change"_s},
            {u"signed_operations"_s, u"signed_operation"_s},
            {u"signed_memberships"_s, u"signed_membership"_s},
            {u"entries"_s, u"entry"_s},
            {u"ranges"_s, u"range"_s},
            {u"clock_calibrations"_s, u"clock_calibration"_s},
            {u"evidence_items"_s, u"evidence_item"_s},
        };

        s.scalars = {
            {u"hex"_s, scalarHex},
            {u"nullable_hex"_s, scalarNullableHex},
            {u"u64"_s, scalarU64},
            {u"positive"_s, scalarPositive},
            {u"i64"_s, scalarI64},
            {u"key"_s, scalarKey},
            {u"signature"_s, scalarSignature},
            {u"wire"_s, scalarWire},
            {u"one"_s, scalarOne},
            {u"schema"_s, scalarSchema},
            {u"true"_s, scalarTrue},
            {u"bool"_s, scalarBool},
            {u"json"_s, scalarJson},
            {u"json_object"_s, scalarJsonObject},
            {u"vector"_s, scalarVector},
            {u"name"_s, scalarName},
            {u"text"_s, scalarText},
            {u"host"_s, scalarHost},
            {u"port"_s, scalarPort},
            {u"ttl"_s, scalarTtl},
            {u"chunk_size"_s, scalarChunkSize},
            {u"sas"_s, scalarSas},
            {u"names"_s, scalarNames},
            {u"hashes"_s, scalarHashes},
            {u"chunk_data"_s, scalarChunkData},
            {u"channel"_s, scalarChannel},
            {u"quality"_s, scalarQuality},
            {u"action"_s, scalarAction},
            {u"role"_s, scalarRole},
            {u"member_state"_s, scalarMemberState},
            {u"content_class"_s, scalarContentClass},
            {u"representation"_s, scalarRepresentation},
            {u"replica_section"_s, scalarReplicaSection},
            {u"evidence_type"_s, scalarEvidenceType},
            {u"error_code"_s, scalarErrorCode},
        };
        return s;
    }();
    return instance;
}

ProtocolCheck validateRecord(const RecordType& type, const CanonicalValue& value) {
    const CanonicalMap* map = value.toObject();
    CORVEL_PROTOCOL_TRY(requireProtocol(map != nullptr, "expected_object"));

    qsizetype expected = type.required.size();
    for (const Field& field : type.optional) {
        if (map->contains(field.name)) {
            ++expected;
        }
    }
    bool keysMatch = map->size() == expected;
    for (const auto& member : map->members()) {
        if (!keysMatch) {
            break;
        }
        const auto named = [&member](const Field& field) { return field.name == member.first; };
        keysMatch = std::any_of(type.required.cbegin(), type.required.cend(), named) ||
                    std::any_of(type.optional.cbegin(), type.optional.cend(), named);
    }
    CORVEL_PROTOCOL_TRY(requireProtocol(keysMatch, "unknown_or_missing_field"));

    for (const Field& field : type.required) {
        CORVEL_PROTOCOL_TRY(validateWireType(field.type, *map->find(field.name)));
    }
    for (const Field& field : type.optional) {
        if (const CanonicalValue* present = map->find(field.name)) {
            CORVEL_PROTOCOL_TRY(validateWireType(field.type, *present));
        }
    }
    if (type.rule != nullptr) {
        return type.rule(*map);
    }
    return {};
}

}  // namespace

ProtocolCheck validateWireType(QStringView type, const CanonicalValue& value) {
    const Schema& s = schema();
    const QString name = type.toString();
    if (const auto record = s.records.constFind(name); record != s.records.constEnd()) {
        return validateRecord(record.value(), value);
    }
    if (const auto list = s.lists.constFind(name); list != s.lists.constEnd()) {
        const CanonicalList* items = value.toArray();
        CORVEL_PROTOCOL_TRY(requireProtocol(
            items != nullptr && items->size() <= kWireListMaxElements, "list_limit"));
        for (const CanonicalValue& item : *items) {
            CORVEL_PROTOCOL_TRY(validateWireType(list.value(), item));
        }
        return {};
    }
    if (const auto scalar = s.scalars.constFind(name); scalar != s.scalars.constEnd()) {
        return scalar.value()(value);
    }
    return protocolFailure(u"unknown_type:"_s + name);
}

}  // namespace corvel::sync
