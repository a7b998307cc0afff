#include "corvel_base/crypto/base64url.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/ops/register_resolution.h"

#include <sodium.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::StringLiterals;

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;

QString digestOf(QStringView purpose, const CanonicalMap& value) {
    return sync::contentDigest(purpose, value).value();
}

CanonicalMap withMember(CanonicalMap map, const QString& key, CanonicalValue value) {
    map.insert(key, std::move(value));
    return map;
}

CanonicalMap anchorOfProof(const CanonicalMap& proof) {
    return mapField(proof, QStringLiteral("anchor"));
}

// A second valid Ed25519 signature of member 0 (seed 'A') over the anchor, made with a random
// nonce instead of the deterministic one: the same anchor, properly signed twice.
QString secondSignature(const QByteArray& publicKey, const CanonicalMap& anchor) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    const QByteArray seed(crypto_sign_SEEDBYTES, 'A');
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.constData()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk), publicKey);

    const QByteArray message = sync::signingBytes(u"clock_anchor", anchor).value();
    unsigned char expanded[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(expanded, sk, 32);
    expanded[0] &= 248;
    expanded[31] &= 127;
    expanded[31] |= 64;
    unsigned char wide[64] = {};
    std::copy(expanded, expanded + 32, wide);
    unsigned char secretScalar[32];
    crypto_core_ed25519_scalar_reduce(secretScalar, wide);

    unsigned char nonce[32];
    crypto_core_ed25519_scalar_random(nonce);
    unsigned char signature[64];
    crypto_scalarmult_ed25519_base_noclamp(signature, nonce);
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, signature, 32);
    crypto_hash_sha512_update(&state, pk, sizeof pk);
    crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                              quint64(message.size()));
    unsigned char challengeWide[64];
    crypto_hash_sha512_final(&state, challengeWide);
    unsigned char challenge[32];
    crypto_core_ed25519_scalar_reduce(challenge, challengeWide);
    unsigned char product[32];
    crypto_core_ed25519_scalar_mul(product, challenge, secretScalar);
    crypto_core_ed25519_scalar_add(signature + 32, nonce, product);

    EXPECT_EQ(crypto_sign_verify_detached(
                  signature, reinterpret_cast<const unsigned char*>(message.constData()),
                  quint64(message.size()), pk),
              0);
    return QString::fromLatin1(
        base::encodeBase64Url(QByteArray(reinterpret_cast<const char*>(signature), 64)));
}

CanonicalMap evidenceItem(const QString& type, const QString& id, const CanonicalMap& payload) {
    return CanonicalMap{{QStringLiteral("type"), type},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("payload"), payload}};
}

QStringList sortedIds(const QList<ProtocolOperation>& operations) {
    QStringList ids;
    for (const ProtocolOperation& operation : operations) {
        ids.append(operation.id());
    }
    ids.sort();
    return ids;
}

// A resolution record over the operations, naming the winner of each unit they change.
CanonicalMap resolutionRecord(const QList<ProtocolOperation>& operations,
                              const std::optional<QString>& namedWinner = std::nullopt) {
    CanonicalList inputs;
    for (const QString& id : sortedIds(operations)) {
        inputs.append(id);
    }
    const QString unit = operations.front().changesByUnit().firstKey();
    const QString winner =
        namedWinner.value_or(sync::resolveRegister(operations, unit).value().winner.id());
    return CanonicalMap{
        {QStringLiteral("inputs"), inputs},
        {QStringLiteral("winners"),
         CanonicalList{
             CanonicalMap{{QStringLiteral("unit"), unit}, {QStringLiteral("operation"), winner}}}},
        {QStringLiteral("schema"), "61"},
        {QStringLiteral("content_contract"), "1"},
        {QStringLiteral("calculation_version"), "canonical_replica_receive_v1"},
        {QStringLiteral("projection"), sync::testing::hex('d')},
    };
}

// Re-resolves every unit the record names from the input operations.
void resolveAgain(const CanonicalMap& record, const QList<ProtocolOperation>& inputs) {
    for (const CanonicalValue& value : listField(record, QStringLiteral("winners"))) {
        const CanonicalMap winner = *value.toObject();
        const QString unit = textField(winner, QStringLiteral("unit"));
        QList<ProtocolOperation> revising;
        for (const ProtocolOperation& input : inputs) {
            if (input.changesByUnit().contains(unit)) {
                revising.append(input);
            }
        }
        const auto resolved = sync::resolveRegister(revising, unit);
        if (!resolved || resolved->winner.id() != textField(winner, QStringLiteral("operation"))) {
            throw sync::SyncFailure{QStringLiteral("resolution_mismatch")};
        }
    }
}

class EvidenceTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        for (int member = 0; member < 4; ++member) {
            retainProof(member);
        }
    }

    QString retain(const CanonicalMap& item,
                   const SyncStore::ResolutionVerifier& verifier = resolveAgain) {
        return failureCode([&] { store->retainEvidence({}, item, verifier); });
    }

    // Two concurrent applied operations on one unit, without receipts of their own.
    QList<ProtocolOperation> concurrentPair() {
        return {apply(1, body(1, 1, std::nullopt, {}, 2000, {QStringLiteral("shared")}), false),
                apply(2, body(2, 1, std::nullopt, {}, 2500, {QStringLiteral("shared")}), false)};
    }

    CanonicalMap resolutionItem(const CanonicalMap& record) {
        return evidenceItem(QStringLiteral("resolution"), digestOf(u"resolution", record), record);
    }

    QByteArray scopeClock() {
        return rawRows("SELECT clock FROM bw_sync_scope").front().bytes(u"clock");
    }
};

TEST_F(EvidenceTest, AClockProofIsKeptOnceAndASecondSignatureOfItsAnchorIsEquivocation) {
    const CanonicalMap proof = trust->clockProof(1, 0, 7000, QStringLiteral("anchored"));
    const qint64 before = count("bw_sync_clock_proofs");
    store->retainClockProof({}, proof);
    store->retainClockProof({}, proof);
    EXPECT_EQ(count("bw_sync_clock_proofs"), before + 1);
    EXPECT_TRUE(store->readClockProofs({}).contains(SyncStore::freeze(proof)));

    const CanonicalMap twin =
        withMember(proof, QStringLiteral("signature"),
                   secondSignature(trust->member(0).key.publicKey(), anchorOfProof(proof)));
    ASSERT_NE(twin, proof);
    EXPECT_EQ(failureCode([&] { store->retainClockProof({}, twin); }),
              QStringLiteral("clock_equivocation"));
    EXPECT_EQ(count("bw_sync_clock_proofs"), before + 1);
}

TEST_F(EvidenceTest, ClockProofRefusals) {
    const CanonicalMap proof = trust->clockProof(2, 0, 7000, QStringLiteral("anchored"));
    const CanonicalMap anchor = anchorOfProof(proof);
    const struct {
        const char* name;
        CanonicalMap proof;
        const char* code;
    } cases[] = {
        // The scope is checked before the signature, which no longer matches.
        {"other environment",
         withMember(proof, QStringLiteral("anchor"),
                    withMember(anchor, QStringLiteral("environment"), sync::testing::hex('1'))),
         "wrong_clock_scope"},
        {"development channel",
         withMember(proof, QStringLiteral("anchor"),
                    withMember(anchor, QStringLiteral("channel"), "development")),
         "wrong_clock_scope"},
        {"anchored by a peer", trust->clockProof(2, 1, 7000, QStringLiteral("anchored")),
         "clock_not_authorized"},
        {"signature of another anchor",
         withMember(proof, QStringLiteral("signature"),
                    trust->clockProof(2, 0, 7001, QStringLiteral("anchored"))
                        .value(QStringLiteral("signature"))),
         "clock_not_authorized"},
        {"not a calibration", withMember(proof, QStringLiteral("extra"), "x"),
         "transaction_failed"},
    };
    const qint64 before = count("bw_sync_clock_proofs");
    for (const auto& entry : cases) {
        EXPECT_EQ(failureCode([&] { store->retainClockProof({}, entry.proof); }),
                  QString::fromLatin1(entry.code))
            << entry.name;
    }
    EXPECT_EQ(count("bw_sync_clock_proofs"), before);
}

TEST_F(EvidenceTest, AKeptProofUnderAnotherIdIsCorrupt) {
    ASSERT_EQ(store->readClockProofs({}).size(), 4);
    rawSql("UPDATE bw_sync_clock_proofs SET id='" + sync::testing::hex('0').toLatin1() +
           "' WHERE rowid=(SELECT min(rowid) FROM bw_sync_clock_proofs)");
    EXPECT_EQ(failureCode([&] { store->readClockProofs({}); }), QStringLiteral("journal_corrupt"));
}

TEST_F(EvidenceTest, TheDesktopsCalibrationContinuesItsClock) {
    const auto commitOf = [&](const CanonicalMap& proof, std::uint64_t millis,
                              std::uint64_t counter = 0) {
        return ClockCommit::create(clockUnder(proof, millis, counter),
                                   CanonicalMap{{QStringLiteral("proof"), anchorOf(proof)}}, proof)
            .value();
    };
    const auto install = [&](const ClockCommit& commit) {
        return failureCode([&] { store->installClockCalibration({}, commit); });
    };

    const CanonicalMap first = trust->clockProof(0, 0, 5000, QStringLiteral("anchored"));
    ASSERT_EQ(install(commitOf(first, 5000)), QStringLiteral("ok"));
    const QByteArray installed = scopeClock();
    EXPECT_EQ(SyncStore::object(installed), SyncStore::freeze(clockUnder(first, 5000)));

    const QString firstAnchor = anchorOf(first);
    const CanonicalMap lower =
        trust->clockProof(0, 0, 4999, QStringLiteral("anchored"), firstAnchor);
    const CanonicalMap next =
        trust->clockProof(0, 0, 6000, QStringLiteral("anchored"), firstAnchor);
    const CanonicalMap uncertain =
        trust->clockProof(0, 0, 6000, QStringLiteral("uncertain"), firstAnchor);
    const struct {
        const char* name;
        ClockCommit commit;
    } rejected[] = {
        {"a peer's origin",
         commitOf(trust->clockProof(1, 0, 6000, QStringLiteral("anchored"), firstAnchor), 6000)},
        {"uncertain anchor", commitOf(uncertain, 6000)},
        {"not continuing the current anchor",
         commitOf(trust->clockProof(0, 0, 6000, QStringLiteral("anchored")), 6000)},
        {"millis off the base", commitOf(next, 6001)},
        {"clock under another anchor",
         ClockCommit::create(clockUnder(first, 6000), {}, next).value()},
        {"uncertain clock",
         ClockCommit::create(
             withMember(clockUnder(next, 6000), QStringLiteral("quality"), "uncertain"), {}, next)
             .value()},
        {"millis going back", commitOf(lower, 4999)},
    };
    const qint64 proofs = count("bw_sync_clock_proofs");
    for (const auto& entry : rejected) {
        EXPECT_EQ(install(entry.commit), QStringLiteral("clock_calibration_rejected"))
            << entry.name;
    }
    EXPECT_EQ(scopeClock(), installed);
    EXPECT_EQ(count("bw_sync_clock_proofs"), proofs);

    ASSERT_EQ(install(commitOf(next, 6000)), QStringLiteral("ok"));
    // The same millis and counter again, under a new anchor that continues it.
    const CanonicalMap same =
        trust->clockProof(0, 0, 6000, QStringLiteral("anchored"), anchorOf(next));
    EXPECT_EQ(install(commitOf(same, 6000)), QStringLiteral("ok"));
    EXPECT_EQ(SyncStore::object(scopeClock()), SyncStore::freeze(clockUnder(same, 6000)));
    EXPECT_EQ(SyncStore::object(
                  rawRows("SELECT continuity FROM bw_sync_scope").front().bytes(u"continuity")),
              (CanonicalMap{{QStringLiteral("proof"), anchorOf(same)}}));
}

TEST_F(EvidenceTest, CoverageStopsBelowThePendingSaveAndLeavesEmptyOriginsOut) {
    const QList<ProtocolOperation> own = applyChain(0, 3, 2000);
    commitPending(body(0, 4, own.back().id(), {}, 2003, {QStringLiteral("pending")}));
    applyChain(1, 2, 3000);
    store->transaction({}, [&](const OwnerCallContext&) { store->origin(originOf(2)); });
    ASSERT_EQ(rawRows("SELECT applied FROM bw_sync_origins WHERE origin=?", {originOf(0)})
                  .front()
                  .text(u"applied"),
              QStringLiteral("4"));

    const SyncStore::Coverage coverage = store->readCoverage({});
    const CanonicalList expected = journalPoints({{originOf(0), 3}, {originOf(1), 2}});
    EXPECT_EQ(coverage.applied, expected);
    EXPECT_EQ(coverage.staged, expected);
}

TEST_F(EvidenceTest, ClockAndCheckpointItems) {
    const CanonicalMap proof = trust->clockProof(3, 0, 9000, QStringLiteral("anchored"));
    const CanonicalMap checkpoint = SyncStore::object(
        trust->checkpoint(1, journalPoints({{originOf(1), 2}}), journalPoints({{originOf(1), 2}})));
    const QString checkpointId = digestOf(u"checkpoint_proof", checkpoint);
    const struct {
        const char* name;
        CanonicalMap item;
        const char* code;
    } cases[] = {
        {"clock under a wrong id",
         evidenceItem(QStringLiteral("clock"), sync::testing::hex('3'), proof), "evidence_digest"},
        {"checkpoint under a wrong id",
         evidenceItem(QStringLiteral("checkpoint"), sync::testing::hex('3'), checkpoint),
         "evidence_digest"},
        {"unknown type", evidenceItem(QStringLiteral("note"), checkpointId, checkpoint),
         "invalid_evidence"},
        {"clock", evidenceItem(QStringLiteral("clock"), anchorOf(proof), proof), "ok"},
        {"checkpoint", evidenceItem(QStringLiteral("checkpoint"), checkpointId, checkpoint), "ok"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(retain(entry.item), QString::fromLatin1(entry.code)) << entry.name;
    }
    EXPECT_EQ(rawRows("SELECT id FROM bw_sync_clock_proofs WHERE id=?", {anchorOf(proof)}).size(),
              1);
    const QList<SqlRow> kept = rawRows("SELECT id,envelope FROM bw_sync_checkpoint_proofs");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.front().text(u"id"), checkpointId);
    EXPECT_EQ(SyncStore::object(kept.front().bytes(u"envelope")), checkpoint);
}

TEST_F(EvidenceTest, AResolutionIsKeptOnceItsInputsAreApplied) {
    const ProtocolOperation applied =
        apply(1, body(1, 1, std::nullopt, {}, 2000, {QStringLiteral("shared")}), false);
    const CanonicalMap stagedBody = body(2, 1, std::nullopt, {}, 2500, {QStringLiteral("shared")});
    const ProtocolOperation staged = operationOf(stagedBody);
    store->transaction({}, [&](const OwnerCallContext&) {
        journal::insert(database->connection(), staged, false, signedOf(2, stagedBody));
    });
    const CanonicalMap record = resolutionRecord({applied, staged});
    ASSERT_EQ(listField(record, QStringLiteral("inputs")).front(),
              CanonicalValue(std::min(applied.id(), staged.id())));
    const CanonicalMap item = resolutionItem(record);
    EXPECT_EQ(retain(item), QStringLiteral("missing_resolution_operation"));
    EXPECT_EQ(count("bw_sync_resolutions"), 0);

    store->transaction({}, [&](const OwnerCallContext&) {
        store->sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?", {staged.id()});
    });
    EXPECT_EQ(retain(item), QStringLiteral("ok"));
    const QList<SqlRow> kept = rawRows("SELECT id,operation_id,record FROM bw_sync_resolutions");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.front().text(u"id"), digestOf(u"resolution", record));
    EXPECT_EQ(kept.front().text(u"operation_id"), std::min(applied.id(), staged.id()));
    EXPECT_EQ(SyncStore::object(kept.front().bytes(u"record")), SyncStore::freeze(record));
    EXPECT_EQ(retain(item), QStringLiteral("ok"));
    EXPECT_EQ(count("bw_sync_resolutions"), 1);
}

TEST_F(EvidenceTest, ResolutionRefusalsLeaveNothingBehind) {
    const QList<ProtocolOperation> pair = concurrentPair();
    const CanonicalMap record = resolutionRecord(pair);
    const CanonicalMap item = resolutionItem(record);
    const auto changeSignedBytes = [&](const CanonicalMap&, const QList<ProtocolOperation>&) {
        rawSql("UPDATE bw_sync_operations SET signed=signed||x'20' WHERE id='" +
               pair.front().id().toLatin1() + "'");
    };
    const auto changeMembership = [&](const CanonicalMap&, const QList<ProtocolOperation>&) {
        trust->changeMembership();
    };
    const auto failOddly = [](const CanonicalMap&, const QList<ProtocolOperation>&) {
        throw std::runtime_error("verifier broke");
    };
    CanonicalMap empty = withMember(record, QStringLiteral("inputs"), CanonicalList{});
    const struct {
        const char* name;
        CanonicalMap item;
        SyncStore::ResolutionVerifier verifier;
        const char* code;
    } cases[] = {
        {"id of another record", withMember(item, QStringLiteral("id"), sync::testing::hex('4')),
         resolveAgain, "evidence_digest"},
        {"no inputs", resolutionItem(empty), resolveAgain, "invalid_resolution"},
        // The later edit (pair.back()) wins the unit; a record naming the other is refused.
        {"wrong winner", resolutionItem(resolutionRecord(pair, pair.front().id())), resolveAgain,
         "resolution_mismatch"},
        {"verifier failing otherwise", item, failOddly, "transaction_failed"},
        {"membership changed meanwhile", item, changeMembership, "membership_changed"},
        {"input bytes changed meanwhile", item, changeSignedBytes, "journal_corrupt"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(retain(entry.item, entry.verifier), QString::fromLatin1(entry.code))
            << entry.name;
        EXPECT_EQ(count("bw_sync_resolutions"), 0) << entry.name;
    }
    EXPECT_TRUE(store->diagnostics().join(u'\n').contains(u"verifier broke"_s));
}

TEST_F(EvidenceTest, AResolutionIsNotRetainedFromInsideTheStore) {
    const CanonicalMap item = resolutionItem(resolutionRecord(concurrentPair()));
    QString outcome;
    store->ownedSection({}, [&](const OwnerCallContext& inside) {
        outcome = failureCode([&] { store->retainEvidence(inside, item, resolveAgain); });
    });
    EXPECT_EQ(outcome, QStringLiteral("reentrant_command"));
    EXPECT_EQ(retain(item), QStringLiteral("ok"));
}

}  // namespace
}  // namespace corvel::data::testing
