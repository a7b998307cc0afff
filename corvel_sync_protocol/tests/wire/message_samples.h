#pragma once

// One valid body for every message kind, and an envelope around it.

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"
#include "corvel_sync_protocol/wire/message_kind.h"
#include "corvel_sync_protocol/wire/wire_message.h"

namespace corvel::sync::testing {

inline const QString kChannel = QStringLiteral("production");

inline CanonicalMap member(char keySeed, const QString& origin, const QString& role,
                           const QString& state = QStringLiteral("active"),
                           const QString& cutoff = QStringLiteral("0")) {
    return CanonicalMap{
        {QStringLiteral("device"), deviceOf(keySeed)},
        {QStringLiteral("public_key"), keyToken(keySeed)},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("role"), role},
        {QStringLiteral("state"), state},
        {QStringLiteral("cutoff"), cutoff},
    };
}

inline CanonicalMap membershipRecord(const QString& channel = kChannel) {
    return CanonicalMap{
        {QStringLiteral("environment"), kEnvironment},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("epoch"), QStringLiteral("1")},
        {QStringLiteral("previous"), CanonicalValue()},
        {QStringLiteral("owner"), deviceOf('o')},
        {QStringLiteral("members"), CanonicalList{member('o', kOriginA, QStringLiteral("owner"))}},
        {QStringLiteral("gc_floor"), CanonicalList{}},
        {QStringLiteral("coverage"), CanonicalList{}},
    };
}

inline CanonicalMap signedMembership(const QString& channel = kChannel) {
    return CanonicalMap{{QStringLiteral("record"), membershipRecord(channel)},
                        {QStringLiteral("signature"), signatureToken()}};
}

inline CanonicalMap clockAnchor() {
    return CanonicalMap{
        {QStringLiteral("environment"), kEnvironment},
        {QStringLiteral("channel"), kChannel},
        {QStringLiteral("membership"), kMembership},
        {QStringLiteral("origin"), kOriginA},
        {QStringLiteral("issuer"), deviceOf('o')},
        {QStringLiteral("base_ms"), QStringLiteral("1700000000000")},
        {QStringLiteral("previous"), CanonicalValue()},
        {QStringLiteral("quality"), QStringLiteral("anchored")},
        {QStringLiteral("nonce"), keyToken('n')},
    };
}

inline CanonicalMap clockCalibration() {
    return CanonicalMap{{QStringLiteral("anchor"), clockAnchor()},
                        {QStringLiteral("signature"), signatureToken()}};
}

inline CanonicalMap blobDescriptor() {
    return CanonicalMap{
        {QStringLiteral("hash"), hex('1')},
        {QStringLiteral("length"), QStringLiteral("11")},
        {QStringLiteral("media_type"), QStringLiteral("image/png")},
        {QStringLiteral("attachment"), QStringLiteral("receipt-7")},
        {QStringLiteral("revision"), hex('2')},
        {QStringLiteral("representation"), QStringLiteral("source")},
        {QStringLiteral("chunk_bytes"), QStringLiteral("262144")},
    };
}

inline CanonicalList helloNames(std::initializer_list<const char*> extra = {}) {
    QStringList names{"blob_sha256_v1",   "canonical_v1",  "causal_units_v1",
                      "full_manifest_v1", "membership_v1", "schema61_content1"};
    for (const char* name : extra) {
        names.append(QString::fromLatin1(name));
    }
    names.sort();
    CanonicalList list;
    for (const QString& name : names) {
        list.append(name);
    }
    return list;
}

inline CanonicalMap helloBody(const CanonicalList& capabilities = helloNames(),
                              const CanonicalList& required = helloNames()) {
    return CanonicalMap{
        {QStringLiteral("wire_min"), QStringLiteral("1")},
        {QStringLiteral("wire_max"), QStringLiteral("1")},
        {QStringLiteral("schema"), QStringLiteral("61")},
        {QStringLiteral("content_contract"), QStringLiteral("1")},
        {QStringLiteral("capabilities"), capabilities},
        {QStringLiteral("required"), required},
        {QStringLiteral("membership_hash"), kMembership},
        {QStringLiteral("nonce"), keyToken('h')},
        {QStringLiteral("tls_binding"), hex('3')},
        {QStringLiteral("signature"), signatureToken()},
    };
}

inline CanonicalMap blobChunkBody(const QByteArray& data, const QString& offset) {
    return CanonicalMap{
        {QStringLiteral("hash"), hex('1')},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("length"), QString::number(data.size())},
        {QStringLiteral("chunk_hash"), base::Sha256::hexDigest(data)},
        {QStringLiteral("data"), QString::fromLatin1(base::encodeBase64Url(data))},
    };
}

inline CanonicalMap evidenceItem() {
    return CanonicalMap{
        {QStringLiteral("type"), QStringLiteral("clock")},
        {QStringLiteral("id"), hex('4')},
        {QStringLiteral("payload"), CanonicalMap{{QStringLiteral("n"), QStringLiteral("1")}}}};
}

inline CanonicalMap entry(const QString& contentClass, char key, char hash = '5') {
    return CanonicalMap{{QStringLiteral("content_class"), contentClass},
                        {QStringLiteral("key"), hex(key)},
                        {QStringLiteral("hash"), hex(hash)}};
}

inline CanonicalMap sampleOperation(std::uint64_t seq = 1) {
    OperationRecipe recipe;
    recipe.seq = seq;
    recipe.changes = {change(QStringLiteral("properties"), QStringLiteral("p1"))};
    return recipe.body();
}

inline CanonicalMap sampleBody(MessageKind kind) {
    const QString snapshot = hex('6');
    const CanonicalList vector = points({{kOriginA, 3}, {kOriginB, 1}});
    const CanonicalList items{signedOperation(sampleOperation())};
    const CanonicalList clocks{clockCalibration()};
    switch (kind) {
        case MessageKind::meshIntroduction:
            return {{QStringLiteral("chain"), CanonicalList{signedMembership()}},
                    {QStringLiteral("hello"), helloBody()}};
        case MessageKind::meshRequest:
            return {{QStringLiteral("command"), QStringLiteral("peer_routes")},
                    {QStringLiteral("payload"), CanonicalMap{}}};
        case MessageKind::meshResponse:
            return {{QStringLiteral("payload"), CanonicalMap{{QStringLiteral("ok"), true}}}};
        case MessageKind::replicaRestore:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("permit"), CanonicalMap{}},
                    {QStringLiteral("items"), items},
                    {QStringLiteral("clocks"), clocks}};
        case MessageKind::replicaProbe:
            return {};
        case MessageKind::replicaPush:
            return {{QStringLiteral("items"), items}, {QStringLiteral("clocks"), clocks}};
        case MessageKind::replicaPull:
            return {{QStringLiteral("origin"), kOriginA},
                    {QStringLiteral("after"), QStringLiteral("0")},
                    {QStringLiteral("through"), QStringLiteral("12")}};
        case MessageKind::replicaBatch:
            return {{QStringLiteral("items"), items},
                    {QStringLiteral("clocks"), clocks},
                    {QStringLiteral("last"), true}};
        case MessageKind::replicaCapture:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("boundary"), vector},
                    {QStringLiteral("permit"), CanonicalMap{}}};
        case MessageKind::replicaPageRequest:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("page"), QStringLiteral("0")},
                    {QStringLiteral("section"), QStringLiteral("manifest")}};
        case MessageKind::replicaPage:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("page"), QStringLiteral("2")},
                    {QStringLiteral("items"), CanonicalList{evidenceItem()}},
                    {QStringLiteral("last"), false}};
        case MessageKind::replicaEvidence:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("items"), CanonicalList{evidenceItem()}}};
        case MessageKind::replicaRepair:
        case MessageKind::replicaClose:
        case MessageKind::replicaOk:
            return {{QStringLiteral("snapshot"), snapshot}};
        case MessageKind::replicaVerify:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("root"), hex('7')},
                    {QStringLiteral("tail"), vector}};
        case MessageKind::clockCalibration:
            return clockCalibration();
        case MessageKind::enrollRequest:
            return {{QStringLiteral("invitation_id"), hex('8')},
                    {QStringLiteral("phone"), deviceOf('p')},
                    {QStringLiteral("public_key"), keyToken('p')},
                    {QStringLiteral("phone_nonce"), keyToken('q')},
                    {QStringLiteral("secret"), keyToken('r')}};
        case MessageKind::enrollChallenge:
            return {{QStringLiteral("invitation_id"), hex('8')},
                    {QStringLiteral("desktop_origin"), kOriginB},
                    {QStringLiteral("desktop_nonce"), keyToken('d')},
                    {QStringLiteral("transcript"), hex('9')},
                    {QStringLiteral("verification"), QStringLiteral("042917")},
                    {QStringLiteral("signature"), signatureToken()}};
        case MessageKind::enrollConfirm:
            return {{QStringLiteral("transcript"), hex('9')},
                    {QStringLiteral("approved"), true},
                    {QStringLiteral("membership"), signedMembership()},
                    {QStringLiteral("predecessors"), CanonicalList{signedMembership()}},
                    {QStringLiteral("signature"), signatureToken()}};
        case MessageKind::enrollAck:
            return {{QStringLiteral("transcript"), hex('9')},
                    {QStringLiteral("membership_hash"), kMembership},
                    {QStringLiteral("paired"), true}};
        case MessageKind::hello:
            return helloBody(helloNames({"blob_resume_v1"}));
        case MessageKind::membershipUpdate:
            return {{QStringLiteral("membership"), signedMembership()}};
        case MessageKind::operations:
            return {{QStringLiteral("items"), items}};
        case MessageKind::checkpoint:
            return {{QStringLiteral("signature"), signatureToken()},
                    {QStringLiteral("membership_hash"), kMembership},
                    {QStringLiteral("applied"), points({{kOriginA, 2}})},
                    {QStringLiteral("staged"), vector}};
        case MessageKind::manifestRequest:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("boundary"), vector},
                    {QStringLiteral("content_contract"), QStringLiteral("1")}};
        case MessageKind::manifestPage:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("membership_hash"), kMembership},
                    {QStringLiteral("boundary"), vector},
                    {QStringLiteral("gc_floor"), CanonicalList{}},
                    {QStringLiteral("page"), QStringLiteral("0")},
                    {QStringLiteral("entries"),
                     CanonicalList{entry(QStringLiteral("blobs"), '1'),
                                   entry(QStringLiteral("current_records"), '1'),
                                   entry(QStringLiteral("current_records"), '2')}},
                    {QStringLiteral("last"), true}};
        case MessageKind::reconcileAck:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("membership_hash"), kMembership},
                    {QStringLiteral("boundary"), vector},
                    {QStringLiteral("tail"), CanonicalList{}},
                    {QStringLiteral("root"), hex('7')},
                    {QStringLiteral("blobs_verified"), true}};
        case MessageKind::blobOffer:
            return {{QStringLiteral("snapshot"), snapshot},
                    {QStringLiteral("descriptor"), blobDescriptor()}};
        case MessageKind::blobOfferRequest:
            return {{QStringLiteral("descriptor"), blobDescriptor()}};
        case MessageKind::blobChunkRequest:
            return {{QStringLiteral("descriptor"), blobDescriptor()},
                    {QStringLiteral("offset"), QStringLiteral("0")}};
        case MessageKind::blobChunk:
            return blobChunkBody(QByteArray("hello chunk"), QStringLiteral("262144"));
        case MessageKind::blobAck:
            return {{QStringLiteral("hash"), hex('1')},
                    {QStringLiteral("verified_ranges"),
                     CanonicalList{CanonicalMap{{QStringLiteral("offset"), QStringLiteral("0")},
                                                {QStringLiteral("length"), QStringLiteral("10")}}}},
                    {QStringLiteral("complete"), false}};
        case MessageKind::error:
            return {{QStringLiteral("code"), QStringLiteral("retry_later")},
                    {QStringLiteral("retryable"), true},
                    {QStringLiteral("related_request"), hex('c')}};
    }
    return {};
}

inline WireEnvelope sampleEnvelope(MessageKind kind) {
    return WireEnvelope{kChannel, kEnvironment, deviceOf('o'),   hex('d'),
                        hex('0'), kind,         sampleBody(kind)};
}

// The envelope as a map, for tests that break it by hand.
inline CanonicalMap envelopeMap(const WireEnvelope& message) {
    return CanonicalMap{
        {QStringLiteral("wire"), QStringLiteral("brimwell-sync/1")},
        {QStringLiteral("channel"), message.channel},
        {QStringLiteral("environment"), message.environment},
        {QStringLiteral("sender"), message.sender},
        {QStringLiteral("session"), message.session},
        {QStringLiteral("request"), message.request},
        {QStringLiteral("kind"), messageKindName(message.kind)},
        {QStringLiteral("body"), message.body},
    };
}

}  // namespace corvel::sync::testing
