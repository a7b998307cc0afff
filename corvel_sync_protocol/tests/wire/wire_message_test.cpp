#include "corvel_sync_protocol/wire/wire_message.h"

#include "corvel_sync_protocol/tests/wire/message_samples.h"
#include "corvel_sync_protocol/tests/wire/value_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace corvel::sync {
namespace {

using namespace testing;

QByteArray bytesOf(const CanonicalValue& value) {
    return canonicalBytes(value).value();
}

TEST(WireMessageTest, EveryKindIsWrittenReadAndValidated) {
    for (const MessageKind kind : allMessageKinds()) {
        SCOPED_TRACE(messageKindName(kind).toStdString());
        const WireEnvelope sent = sampleEnvelope(kind);
        const auto bytes = encodeMessage(sent);
        ASSERT_TRUE(bytes) << bytes.error().code.toStdString();
        const auto received = decodeMessage(*bytes);
        ASSERT_TRUE(received) << received.error().code.toStdString();
        EXPECT_EQ(received->kind(), kind);
        EXPECT_EQ(received->kindName(), messageKindName(kind));
        EXPECT_EQ(received->channel(), sent.channel);
        EXPECT_EQ(received->environment(), sent.environment);
        EXPECT_EQ(received->sender(), sent.sender);
        EXPECT_EQ(received->session(), sent.session);
        EXPECT_EQ(received->request(), sent.request);
        EXPECT_EQ(bytesOf(received->body()), bytesOf(sent.body));
        EXPECT_EQ(bytesOf(received->envelope()), *bytes);
    }
    EXPECT_EQ(allMessageKinds().size(), 34u);
}

struct MalformedCase {
    const char* name;
    MessageKind kind;
    const char* path;  // inside the envelope
    std::optional<CanonicalValue> replacement;
    const char* code;
};

CanonicalValue operationWith(const char* path, const CanonicalValue& value) {
    return edited(signedOperation(sampleOperation()), QString::fromLatin1(path), value);
}

CanonicalValue membersByDevice(QList<CanonicalMap> members) {
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return *a.find("device")->toString() < *b.find("device")->toString();
    });
    CanonicalList list;
    for (const CanonicalMap& member : members) {
        list.append(member);
    }
    return list;
}

CanonicalValue nestedLists(int depth) {
    CanonicalValue value("x");
    for (int i = 0; i < depth; ++i) {
        CanonicalList list;
        list.append(std::move(value));
        value = CanonicalValue(std::move(list));
    }
    return value;
}

TEST(WireMessageTest, MalformedMessagesGetTheirRefusalCode) {
    const QString other = hex('7');
    const QByteArray tooLong(262'145, 'x');
    const std::vector<MalformedCase> cases{
        {"extra envelope key", MessageKind::replicaProbe, "extra", CanonicalValue(true),
         "unknown_or_missing_field"},
        {"missing request", MessageKind::replicaProbe, "request", std::nullopt,
         "unknown_or_missing_field"},
        {"other wire", MessageKind::replicaProbe, "wire", CanonicalValue("brimwell-sync/2"),
         "unsupported_wire"},
        {"unknown channel", MessageKind::replicaProbe, "channel", CanonicalValue("staging"),
         "invalid_enum"},
        {"upper-case sender", MessageKind::replicaProbe, "sender",
         CanonicalValue(QString(64, u'A')), "invalid_digest"},
        {"short session", MessageKind::replicaProbe, "session", CanonicalValue("abc"),
         "invalid_digest"},
        {"unknown kind with an object body", MessageKind::replicaProbe, "kind",
         CanonicalValue("replica_teleport"), "unsupported_message"},
        {"body not a map", MessageKind::replicaProbe, "body", CanonicalValue(CanonicalList{}),
         "expected_object"},
        {"probe with an extra body key", MessageKind::replicaProbe, "body.snapshot",
         CanonicalValue(hex('1')), "unknown_or_missing_field"},
        {"second operation of another environment", MessageKind::operations, "body.items.#1",
         operationWith("operation.environment", other), "scope_mismatch"},
        {"predecessor of another channel", MessageKind::enrollConfirm, "body.predecessors.#0",
         CanonicalValue(signedMembership(QStringLiteral("development"))), "scope_mismatch"},
        {"membership update of another environment", MessageKind::membershipUpdate,
         "body.membership.record.environment", CanonicalValue(other), "scope_mismatch"},
        {"calibration anchor of another channel", MessageKind::clockCalibration,
         "body.anchor.channel", CanonicalValue("development"), "scope_mismatch"},
        {"hello requires too little", MessageKind::hello, "body.required.#5", std::nullopt,
         "missing_required_capability"},
        {"hello lacks what it requires", MessageKind::hello, "body.capabilities.#1", std::nullopt,
         "missing_required_capability"},
        {"hello capabilities unsorted", MessageKind::hello, "body.capabilities.#0",
         CanonicalValue("zeta_v1"), "unsorted_or_duplicate"},
        {"hello of another schema", MessageKind::hello, "body.schema", CanonicalValue("60"),
         "unsupported_schema"},
        {"hello of another contract", MessageKind::hello, "body.wire_max", CanonicalValue("2"),
         "unsupported_contract"},
        {"checkpoint applied beyond staged", MessageKind::checkpoint, "body.applied",
         CanonicalValue(points({{kOriginA, 4}})), "applied_beyond_staged"},
        {"checkpoint vector with a zero", MessageKind::checkpoint, "body.staged",
         CanonicalValue(points({{kOriginA, 0}})), "unsigned_range"},
        {"checkpoint vector unsorted", MessageKind::checkpoint, "body.staged",
         CanonicalValue(points({{kOriginB, 1}, {kOriginA, 3}})), "unsorted_or_duplicate"},
        {"blob chunk misaligned", MessageKind::blobChunk, "body.offset", CanonicalValue("1000"),
         "chunk_alignment"},
        {"blob chunk with a wrong hash", MessageKind::blobChunk, "body.chunk_hash",
         CanonicalValue(hex('0')), "chunk_corrupt"},
        {"blob chunk with a wrong length", MessageKind::blobChunk, "body.length",
         CanonicalValue("12"), "chunk_corrupt"},
        {"blob chunk too long", MessageKind::blobChunk, "body",
         CanonicalValue(blobChunkBody(tooLong, QStringLiteral("0"))), "invalid_chunk"},
        {"blob chunk with padding", MessageKind::blobChunk, "body.data",
         CanonicalValue("aGVsbG8gY2h1bms="), "invalid_chunk"},
        {"blob ranges overlapping", MessageKind::blobAck, "body.verified_ranges.#1",
         CanonicalValue(CanonicalMap{{"offset", "5"}, {"length", "10"}}),
         "overlapping_blob_ranges"},
        {"blob range past 2^64", MessageKind::blobAck, "body.verified_ranges.#0",
         CanonicalValue(CanonicalMap{{"offset", "18446744073709551615"}, {"length", "1"}}),
         "range_overflow"},
        {"manifest entries unsorted", MessageKind::manifestPage, "body.entries.#0",
         CanonicalValue(entry(QStringLiteral("tombstones"), '1')), "unsorted_or_duplicate"},
        {"unknown error code", MessageKind::error, "body.code", CanonicalValue("teapot"),
         "invalid_enum"},
        {"unpaired acknowledgement", MessageKind::enrollAck, "body.paired", CanonicalValue(false),
         "explicit_confirmation_required"},
        {"last as text", MessageKind::replicaBatch, "body.last", CanonicalValue("true"),
         "expected_boolean"},
        {"mesh command not a name", MessageKind::meshRequest, "body.command",
         CanonicalValue("Peer-Routes"), "invalid_name"},
        {"mesh payload not a map", MessageKind::meshRequest, "body.payload", CanonicalValue("x"),
         "expected_object"},
        {"enrolling phone not its key", MessageKind::enrollRequest, "body.phone",
         CanonicalValue(deviceOf('z')), "identity_key_mismatch"},
        {"short nonce", MessageKind::enrollRequest, "body.phone_nonce",
         CanonicalValue(QString(42, u'A')), "invalid_token"},
        {"five-digit check code", MessageKind::enrollChallenge, "body.verification",
         CanonicalValue("12345"), "invalid_verification"},
        {"other chunk size", MessageKind::blobOffer, "body.descriptor.chunk_bytes",
         CanonicalValue("65536"), "unsupported_chunk_size"},
        {"empty media type", MessageKind::blobOffer, "body.descriptor.media_type",
         CanonicalValue(""), "invalid_text"},
        {"pull bound with a sign", MessageKind::replicaPull, "body.through", CanonicalValue("+12"),
         "invalid_unsigned_decimal"},
        {"page section unknown", MessageKind::replicaPageRequest, "body.section",
         CanonicalValue("journal"), "invalid_enum"},
        {"generation not a digest", MessageKind::replicaOk, "body.generation",
         CanonicalValue("initial"), "invalid_digest"},
        {"membership without an owner", MessageKind::membershipUpdate,
         "body.membership.record.owner", CanonicalValue(deviceOf('z')), "invalid_owner"},
        {"operation with a gap", MessageKind::operations, "body.items.#0",
         operationWith("operation.seq", "2"), "origin_chain_gap"},
        {"257 operations", MessageKind::operations, "body.items",
         CanonicalValue(CanonicalList(257, signedOperation(sampleOperation()))), "list_limit"},
        {"vector of 257 points", MessageKind::checkpoint, "body.staged",
         CanonicalValue(CanonicalList(257, points({{kOriginA, 3}}).front())), "vector_limit"},
        {"operation without changes", MessageKind::operations, "body.items.#0",
         operationWith("operation.changes", CanonicalList{}), "empty_operation"},
        {"atomic batch of one member", MessageKind::operations, "body.items.#0",
         operationWith("operation.mutation_batch", CanonicalMap{{"digest", hex('4')},
                                                                {"index", "1"},
                                                                {"count", "1"},
                                                                {"start", "1"},
                                                                {"edit_clock", clock(1000)}}),
         "invalid_mutation_batch"},
        {"initial batch index other than the sequence", MessageKind::operations, "body.items.#0",
         operationWith("operation.initial_batch",
                       CanonicalMap{{"digest", hex('4')}, {"index", "2"}, {"count", "3"}}),
         "invalid_initial_batch"},
        {"set without a value", MessageKind::operations, "body.items.#0",
         operationWith("operation.changes.#0.value", CanonicalValue()), "invalid_delete_payload"},
        {"empty entity key", MessageKind::operations, "body.items.#0",
         operationWith("operation.changes.#0.key", CanonicalMap{}), "empty_entity_key"},
        {"clock observed at minus zero", MessageKind::operations, "body.items.#0",
         operationWith("operation.clock.observed_ms", "-0"), "invalid_signed_decimal"},
        {"clock observed past 2^63", MessageKind::operations, "body.items.#0",
         operationWith("operation.clock.observed_ms", "9223372036854775808"), "signed_range"},
        {"unsigned operation", MessageKind::operations, "body.items.#0.signature",
         CanonicalValue(keyToken('s')), "invalid_token"},
        {"gc floor without coverage", MessageKind::membershipUpdate,
         "body.membership.record.gc_floor", CanonicalValue(points({{kOriginA, 1}})),
         "missing_gc_coverage"},
        {"membership without members", MessageKind::membershipUpdate,
         "body.membership.record.members", CanonicalValue(CanonicalList{}), "membership_limit"},
        {"two members of one origin", MessageKind::membershipUpdate,
         "body.membership.record.members",
         membersByDevice({member('o', kOriginA, QStringLiteral("owner")),
                          member('x', kOriginA, QStringLiteral("replica"))}),
         "duplicate_origin"},
        {"second epoch without a predecessor", MessageKind::membershipUpdate,
         "body.membership.record.epoch", CanonicalValue("2"), "membership_chain_gap"},
        {"active member with a cutoff", MessageKind::membershipUpdate,
         "body.membership.record.members.#0.cutoff", CanonicalValue("5"), "active_member_cutoff"},
        {"member key of another device", MessageKind::membershipUpdate,
         "body.membership.record.members.#0.public_key", CanonicalValue(keyToken('z')),
         "identity_key_mismatch"},
        {"number in a payload", MessageKind::meshResponse, "body.payload",
         CanonicalValue(CanonicalMap{{"n", 1}}), "unsupported_json_value"},
        {"payload key with a space", MessageKind::meshResponse, "body.payload",
         CanonicalValue(CanonicalMap{{"a b", "x"}}), "invalid_key"},
        {"33 containers deep", MessageKind::meshResponse, "body.payload",
         CanonicalValue(CanonicalMap{{"x", nestedLists(30)}}), "too_deep"},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        WireEnvelope message = sampleEnvelope(test.kind);
        if (test.kind == MessageKind::operations) {
            message.body = {{"items", CanonicalList{signedOperation(sampleOperation()),
                                                    signedOperation(sampleOperation())}}};
        }
        if (test.kind == MessageKind::blobAck) {
            message.body.insert("verified_ranges",
                                CanonicalList{CanonicalMap{{"offset", "0"}, {"length", "10"}},
                                              CanonicalMap{{"offset", "10"}, {"length", "5"}}});
        }
        const CanonicalValue broken =
            edited(envelopeMap(message), QString::fromLatin1(test.path), test.replacement);
        // The JSON module's sorted writer also writes what has no canonical form
        // (numbers, bad keys, too deep); for everything else its bytes are canonical.
        const auto decoded = decodeMessage(base::writeSortedJson(broken));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, QString::fromLatin1(test.code));
    }
}

TEST(WireMessageTest, RefusesBytesThatAreNotOneCanonicalMap) {
    const QByteArray canonical = encodeMessage(sampleEnvelope(MessageKind::replicaProbe)).value();
    QByteArray spaced = canonical;
    spaced.insert(spaced.indexOf(':') + 1, ' ');
    EXPECT_EQ(codeOf(decodeMessage(spaced)), "noncanonical_json");
    EXPECT_EQ(codeOf(decodeMessage("[]")), "expected_object");
    EXPECT_EQ(codeOf(decodeMessage("\"hello\"")), "expected_object");
    EXPECT_FALSE(decodeMessage(canonical.left(canonical.size() - 1)));
    EXPECT_FALSE(decodeMessage(QByteArray()));

    WireEnvelope response = sampleEnvelope(MessageKind::meshResponse);
    response.body = {{"payload", CanonicalMap{{"t", "X"}}}};
    const QByteArray text = encodeMessage(response).value();
    QByteArray lone = text;
    lone.replace("\"X\"", "\"\\ud800\"");
    EXPECT_EQ(codeOf(decodeMessage(lone)), "invalid_unicode");
    QByteArray notUtf8 = text;
    notUtf8.replace("\"X\"", "\"\xff\"");
    EXPECT_EQ(codeOf(decodeMessage(notUtf8)), "invalid_bytes");
    response.body = {{"payload", CanonicalMap{{"t", QString(kCanonicalMaxBytes, u'x')}}}};
    EXPECT_EQ(codeOf(encodeMessage(response)), "message_too_large");
    QByteArray huge = text;
    huge.replace("\"X\"", '"' + QByteArray(kCanonicalMaxBytes, 'x') + '"');
    EXPECT_EQ(codeOf(decodeMessage(huge)), "invalid_bytes");
}

TEST(WireMessageTest, ProbeMayNameItsGeneration) {
    WireEnvelope message = sampleEnvelope(MessageKind::replicaProbe);
    message.body.insert("generation", hex('2'));
    const auto decoded = decodeMessage(encodeMessage(message).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded->body().find("generation")->toString(), hex('2'));
}

TEST(WireMessageTest, KindsWithoutScopedRecordsAreNotScopeChecked) {
    // A hello and a mesh introduction carry no scoped record of their own, so a
    // membership chain of another channel inside a mesh introduction is the
    // receiver's business, not the decoder's.
    WireEnvelope message = sampleEnvelope(MessageKind::meshIntroduction);
    message.body.insert("chain", CanonicalList{signedMembership(QStringLiteral("development"))});
    EXPECT_TRUE(decodeMessage(encodeMessage(message).value()));
    EXPECT_TRUE(decodeMessage(encodeMessage(sampleEnvelope(MessageKind::hello)).value()));
}

TEST(WireMessageTest, EncodingRefusesWhatDecodingWouldRefuse) {
    WireEnvelope message = sampleEnvelope(MessageKind::operations);
    message.environment = hex('7');
    EXPECT_EQ(codeOf(encodeMessage(message)), "scope_mismatch");

    message = sampleEnvelope(MessageKind::replicaPull);
    message.body.insert("after", std::int64_t{5});  // numbers never travel
    EXPECT_EQ(codeOf(encodeMessage(message)), "unsupported_json_value");

    message = sampleEnvelope(MessageKind::replicaPull);
    message.sender = QStringLiteral("me");
    EXPECT_EQ(codeOf(encodeMessage(message)), "invalid_digest");
}

// Seeded random damage to valid messages, at the byte and at the value level: the
// decoder must answer every input with a message or a refusal code, never crash.
TEST(WireMessageTest, FuzzedMessagesNeverCrashTheDecoder) {
    std::mt19937 random(20261216);
    QList<QByteArray> seeds;
    for (const MessageKind kind : allMessageKinds()) {
        seeds.append(encodeMessage(sampleEnvelope(kind)).value());
    }
    const QList<CanonicalValue> replacements{
        CanonicalValue(),
        CanonicalValue(true),
        CanonicalValue(""),
        CanonicalValue("0"),
        CanonicalValue("18446744073709551616"),
        CanonicalValue(hex('a')),
        CanonicalValue(CanonicalMap{}),
        CanonicalValue(CanonicalList{}),
        CanonicalValue(CanonicalList{CanonicalValue(CanonicalMap{})}),
        CanonicalValue(QString(300, u'x')),
        CanonicalValue(QStringLiteral("\u00e9\t")),
    };

    constexpr int kRounds = 12000;
    int accepted = 0;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray bytes = seeds[static_cast<qsizetype>(random() % seeds.size())];
        if (round % 2 == 0) {
            // Byte damage: flips, insertions, deletions and truncation.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
                const auto at = static_cast<qsizetype>(random() % bytes.size());
                switch (random() % 4) {
                    case 0:
                        bytes[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        bytes.insert(at, static_cast<char>(random() % 256));
                        break;
                    case 2:
                        bytes.remove(at, 1 + static_cast<qsizetype>(random() % 8));
                        break;
                    default:
                        bytes.truncate(at);
                        break;
                }
            }
        } else {
            // Value damage: replace or remove one node anywhere in the message.
            CanonicalValue value = decodeCanonical(bytes).value();
            QStringList path;
            const CanonicalValue* node = &value;
            while (random() % 4 != 0) {
                if (const CanonicalMap* map = node->toObject(); map && !map->isEmpty()) {
                    const auto& member =
                        map->members()[static_cast<qsizetype>(random() % map->size())];
                    path.append(member.first);
                    node = &member.second;
                } else if (const CanonicalList* list = node->toArray(); list && !list->isEmpty()) {
                    const auto index = static_cast<qsizetype>(random() % list->size());
                    path.append(QStringLiteral("#%1").arg(index));
                    node = &(*list)[index];
                } else {
                    break;
                }
            }
            if (path.isEmpty()) {
                continue;
            }
            const auto choice = random() % (replacements.size() + 1);
            const std::optional<CanonicalValue> replacement =
                choice == static_cast<std::size_t>(replacements.size())
                    ? std::nullopt
                    : std::optional(replacements[static_cast<qsizetype>(choice)]);
            bytes = canonicalBytes(edited(value, path, replacement)).value();
        }
        const auto decoded = decodeMessage(bytes);
        if (decoded) {
            ++accepted;
            // Whatever is accepted must be exactly what a sender would write.
            EXPECT_EQ(bytesOf(decoded->envelope()), bytes);
        } else {
            EXPECT_FALSE(decoded.error().code.isEmpty());
        }
    }
    EXPECT_LT(accepted, kRounds);
}

}  // namespace
}  // namespace corvel::sync
