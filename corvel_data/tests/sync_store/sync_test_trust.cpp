#include "corvel_data/tests/sync_store/sync_test_trust.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace corvel::data::testing {

namespace {

using namespace Qt::Literals::StringLiterals;

void trustSodiumReady() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

const QString& trustText(const sync::CanonicalMap& map, const QString& key) {
    static const QString empty;
    const sync::CanonicalValue* value = map.find(key);
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? *text : empty;
}

sync::CanonicalMap trustMap(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    const sync::CanonicalMap* object = value != nullptr ? value->toObject() : nullptr;
    return object != nullptr ? *object : sync::CanonicalMap{};
}

void trustRequire(bool condition, const char* code) {
    requireSync(condition, code);
}

}  // namespace

QString failureCode(const std::function<void()>& action) {
    try {
        action();
        return u"ok"_s;
    } catch (const sync::SyncFailure& failure) {
        return failure.code;
    } catch (const sync::ProtocolFormatError& failure) {
        return failure.code;
    } catch (const sqlite::SqliteError& failure) {
        return u"sqlite: "_s + failure.toString();
    }
}

DeviceKey DeviceKey::fromSeed(char seed) {
    trustSodiumReady();
    DeviceKey key;
    const QByteArray seedBytes(crypto_sign_SEEDBYTES, seed);
    key.publicKey_.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey_.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(key.publicKey_.data()),
                             reinterpret_cast<unsigned char*>(key.secretKey_.data()),
                             reinterpret_cast<const unsigned char*>(seedBytes.constData()));
    key.device_ = base::Sha256::hexDigest(key.publicKey_);
    return key;
}

QString DeviceKey::publicToken() const {
    return QString::fromLatin1(base::encodeBase64Url(publicKey_));
}

QString DeviceKey::sign(QStringView purpose, const sync::CanonicalMap& value) const {
    const QByteArray message = protocolValue(sync::signingBytes(purpose, value));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey_.constData()));
    return QString::fromLatin1(base::encodeBase64Url(signature));
}

QString DeviceKey::signWithRandomNonce(QStringView purpose, const sync::CanonicalMap& value) const {
    const QByteArray message = protocolValue(sync::signingBytes(purpose, value));
    const auto* secret = reinterpret_cast<const unsigned char*>(secretKey_.constData());
    // The secret scalar a: the clamped first half of SHA-512 of the seed, reduced.
    unsigned char expanded[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(expanded, secret, crypto_sign_SEEDBYTES);
    expanded[0] &= 248;
    expanded[31] &= 127;
    expanded[31] |= 64;
    unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
    std::copy(expanded, expanded + 32, wide);
    unsigned char a[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_reduce(a, wide);

    unsigned char r[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_random(r);
    QByteArray signature(crypto_sign_BYTES, '\0');
    auto* out = reinterpret_cast<unsigned char*>(signature.data());
    if (crypto_scalarmult_ed25519_base_noclamp(out, r) != 0) {
        throw std::runtime_error("nonce point not made");
    }
    // k = SHA-512(R || A || M) mod L; S = r + k a.
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, out, 32);
    crypto_hash_sha512_update(&state,
                              reinterpret_cast<const unsigned char*>(publicKey_.constData()),
                              crypto_sign_PUBLICKEYBYTES);
    crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                              static_cast<unsigned long long>(message.size()));
    unsigned char hash[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&state, hash);
    unsigned char k[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_reduce(k, hash);
    unsigned char ka[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_mul(ka, k, a);
    crypto_core_ed25519_scalar_add(out + 32, r, ka);
    return QString::fromLatin1(base::encodeBase64Url(signature));
}

bool verifySignature(const QByteArray& publicKey, QStringView purpose,
                     const sync::CanonicalMap& value, const sync::CanonicalValue& signature) {
    trustSodiumReady();
    const auto bytes = sync::tokenBytes(signature, crypto_sign_BYTES);
    const auto message = sync::signingBytes(purpose, value);
    if (!bytes || !message || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(bytes->constData()),
               reinterpret_cast<const unsigned char*>(message->constData()),
               static_cast<unsigned long long>(message->size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

const TrustMember* TrustMembership::byDevice(const QString& device) const {
    for (const TrustMember& member : members) {
        if (member.key.device() == device) {
            return &member;
        }
    }
    return nullptr;
}

const TrustMember* TrustMembership::byOrigin(const QString& origin) const {
    for (const TrustMember& member : members) {
        if (member.origin == origin) {
            return &member;
        }
    }
    return nullptr;
}

TestTrustAuthority::TestTrustAuthority(int members, QString environment)
    : environment_(std::move(environment)) {
    QList<TrustMember> list;
    for (int i = 0; i < members; ++i) {
        TrustMember member{DeviceKey::fromSeed(static_cast<char>('A' + i)), {}, i == 0};
        member.origin = base::Sha256::hexDigest("origin:" + member.key.device().toLatin1());
        list.append(member);
        if (i > 0) {
            peers_.insert(member.key.device());
        }
    }
    install(list, 1, {});
}

void TestTrustAuthority::install(QList<TrustMember> members, std::uint64_t epoch,
                                 const QString& previous) {
    std::sort(members.begin(), members.end(), [](const TrustMember& a, const TrustMember& b) {
        return a.key.device() < b.key.device();
    });
    TrustMembership membership;
    sync::CanonicalList rows;
    for (const TrustMember& member : members) {
        rows.append(sync::CanonicalMap{
            {u"device"_s, member.key.device()},
            {u"public_key"_s, member.key.publicToken()},
            {u"origin"_s, member.origin},
            {u"role"_s, member.owner ? u"owner"_s : u"replica"_s},
            {u"state"_s, member.revoked ? u"revoked"_s : u"active"_s},
            {u"cutoff"_s, QString::number(member.revoked ? member.cutoff : 0)},
        });
        if (member.owner) {
            membership.owner = member.key.device();
        }
    }
    membership.record = sync::CanonicalMap{
        {u"environment"_s, environment_},
        {u"channel"_s, u"production"_s},
        {u"epoch"_s, QString::number(epoch)},
        {u"previous"_s, previous.isEmpty() ? sync::CanonicalValue() : previous},
        {u"owner"_s, membership.owner},
        {u"members"_s, rows},
        {u"gc_floor"_s, sync::CanonicalList{}},
        {u"coverage"_s, sync::CanonicalList{}},
    };
    protocolCheck(sync::validateWireType(u"membership", membership.record));
    membership.digest = protocolValue(sync::contentDigest(u"membership", membership.record));
    membership.environment = environment_;
    membership.members = members;
    memberships_.insert(membership.digest, membership);
    current_ = membership.digest;
    epoch_ = epoch;
}

std::optional<TrustMembership> TestTrustAuthority::known(const QString& digest) const {
    std::lock_guard lock(mutex_);
    const auto found = memberships_.constFind(digest);
    if (found == memberships_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

TrustMember TestTrustAuthority::member(int index) const {
    const TrustMembership current = membership();
    const DeviceKey key = DeviceKey::fromSeed(static_cast<char>('A' + index));
    const TrustMember* found = current.byDevice(key.device());
    if (found == nullptr) {
        throw std::out_of_range("no such test member");
    }
    return *found;
}

TrustMembership TestTrustAuthority::membership() const {
    std::lock_guard lock(mutex_);
    return memberships_.value(current_);
}

void TestTrustAuthority::setActivePeers(QSet<QString> devices) {
    std::lock_guard lock(mutex_);
    peers_ = std::move(devices);
}

void TestTrustAuthority::changeMembership(std::optional<int> revoked, std::uint64_t cutoff) {
    std::lock_guard lock(mutex_);
    QList<TrustMember> members = memberships_.value(current_).members;
    if (revoked) {
        const QString device = DeviceKey::fromSeed(static_cast<char>('A' + *revoked)).device();
        for (TrustMember& member : members) {
            if (member.key.device() == device) {
                member.revoked = true;
                member.cutoff = cutoff;
            }
        }
        peers_.remove(device);
    }
    install(members, epoch_ + 1, current_);
}

void TestTrustAuthority::setDuringVerification(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    duringVerification_ = std::move(hook);
}

void TestTrustAuthority::setEnrolled(bool enrolled) {
    std::lock_guard lock(mutex_);
    enrolled_ = enrolled;
}

void TestTrustAuthority::setCurrentDataset(std::optional<QString> generation) {
    std::lock_guard lock(mutex_);
    currentDataset_ = std::move(generation);
}

sync::testing::OperationRecipe TestTrustAuthority::recipe(int index) const {
    sync::testing::OperationRecipe recipe;
    recipe.origin = member(index).origin;
    recipe.membership = membership().digest;
    recipe.environment = environment_;
    return recipe;
}

sync::CanonicalMap TestTrustAuthority::sign(int index, const sync::CanonicalMap& operation) const {
    return sync::CanonicalMap{{u"operation"_s, operation},
                              {u"signature"_s, member(index).key.sign(u"operation", operation)}};
}

sync::CanonicalMap TestTrustAuthority::clockProof(int origin, int issuer, std::uint64_t baseMs,
                                                  const QString& quality,
                                                  const std::optional<QString>& previous) const {
    sync::CanonicalMap anchor{
        {u"environment"_s, environment_},
        {u"channel"_s, u"production"_s},
        {u"membership"_s, membership().digest},
        {u"origin"_s, member(origin).origin},
        {u"issuer"_s, member(issuer).key.device()},
        {u"base_ms"_s, QString::number(baseMs)},
        {u"previous"_s, previous ? sync::CanonicalValue(*previous) : sync::CanonicalValue()},
        {u"quality"_s, quality},
    };
    // A nonce that differs with every other field, so that each proof has its own anchor.
    const QByteArray nonce = base::Sha256::digestBytes(protocolValue(sync::canonicalBytes(anchor)));
    anchor.insert(u"nonce"_s, QString::fromLatin1(base::encodeBase64Url(nonce)));
    return sync::CanonicalMap{{u"anchor"_s, anchor},
                              {u"signature"_s, member(issuer).key.sign(u"clock_anchor", anchor)}};
}

sync::CanonicalMap TestTrustAuthority::certificate(int issuer,
                                                   const sync::CanonicalMap& replacement) const {
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(mutex_);
        epoch = epoch_;
    }
    const sync::CanonicalMap commit{
        {u"version"_s, u"1"_s},
        {u"membership"_s, trustText(replacement, u"membership"_s)},
        {u"epoch"_s, QString::number(epoch)},
        {u"ballot"_s, sync::testing::hex('b')},
        {u"baseline_sha256"_s, sync::testing::hex('0')},
        {u"baseline"_s, sync::CanonicalMap{}},
        {u"votes"_s, sync::CanonicalList{}},
    };
    return sync::CanonicalMap{
        {u"replacement"_s, replacement},
        {u"signature"_s, member(issuer).key.sign(u"dataset_proposal", replacement)},
        {u"commit"_s, commit},
    };
}

QByteArray TestTrustAuthority::checkpoint(int index, const sync::CanonicalList& applied,
                                          const sync::CanonicalList& staged) const {
    const TrustMember sender = member(index);
    sync::CanonicalMap body{
        {u"membership_hash"_s, membership().digest},
        {u"applied"_s, applied},
        {u"staged"_s, staged},
    };
    sync::CanonicalMap envelope{
        {u"wire"_s, QString::fromLatin1(sync::kProtocolIdentifier)},
        {u"channel"_s, u"production"_s},
        {u"environment"_s, environment_},
        {u"sender"_s, sender.key.device()},
        {u"session"_s, sync::testing::hex('5')},
        {u"request"_s, sync::testing::hex('6')},
        {u"kind"_s, u"checkpoint"_s},
        {u"body"_s, body},
    };
    body.insert(u"signature"_s, sender.key.sign(u"checkpoint", envelope));
    envelope.insert(u"body"_s, body);
    return protocolValue(sync::canonicalBytes(envelope));
}

QString TestTrustAuthority::currentMembership() {
    std::lock_guard lock(mutex_);
    trustRequire(enrolled_, "enrollment_required");
    return current_;
}

QSet<QString> TestTrustAuthority::activePeers() {
    std::lock_guard lock(mutex_);
    trustRequire(enrolled_, "enrollment_required");
    return peers_;
}

void TestTrustAuthority::requireCurrentDataset(const QString& generation) {
    std::lock_guard lock(mutex_);
    trustRequire(!currentDataset_ || *currentDataset_ == generation,
                 "dataset_replacement_required");
}

void TestTrustAuthority::verifyClock(const sync::CanonicalMap& clock) {
    const auto checked = sync::validateWireType(u"clock", clock);
    if (!checked) {
        failSync(checked.error().code);
    }
}

void TestTrustAuthority::verifyClockProof(const sync::CanonicalMap& proof) {
    const char* refused = "clock_not_authorized";
    trustRequire(sync::validateWireType(u"clock_calibration", proof).has_value(), refused);
    const sync::CanonicalMap anchor = trustMap(proof, u"anchor"_s);
    const auto membership = known(trustText(anchor, u"membership"_s));
    trustRequire(membership.has_value(), refused);
    trustRequire(trustText(anchor, u"environment"_s) == membership->environment &&
                     trustText(anchor, u"channel"_s) == u"production",
                 refused);
    const TrustMember* issuer = membership->byDevice(trustText(anchor, u"issuer"_s));
    const TrustMember* origin = membership->byOrigin(trustText(anchor, u"origin"_s));
    trustRequire(issuer != nullptr && !issuer->revoked && origin != nullptr && !origin->revoked,
                 refused);
    if (trustText(anchor, u"quality"_s) == u"anchored") {
        trustRequire(issuer->key.device() == membership->owner, refused);
    } else {
        trustRequire(
            issuer->key.device() == origin->key.device() && !anchor.value(u"previous"_s).isNull(),
            refused);
    }
    trustRequire(verifySignature(issuer->key.publicKey(), u"clock_anchor", anchor,
                                 proof.value(u"signature"_s)),
                 refused);
}

void TestTrustAuthority::verifyCheckpoint(const QString& peer, const QByteArray& message) {
    const char* refused = "checkpoint_not_authorized";
    const auto decoded = sync::decodeMessage(message);
    trustRequire(decoded.has_value() && decoded->kind() == sync::MessageKind::checkpoint &&
                     decoded->sender() == peer,
                 refused);
    const auto membership = known(trustText(decoded->body(), u"membership_hash"_s));
    trustRequire(membership.has_value(), "unknown_membership");
    trustRequire(
        decoded->environment() == membership->environment && decoded->channel() == u"production",
        refused);
    const TrustMember* sender = membership->byDevice(peer);
    trustRequire(sender != nullptr && !sender->revoked, refused);
    sync::CanonicalMap body = decoded->body();
    const sync::CanonicalValue signature = body.value(u"signature"_s);
    body.remove(u"signature"_s);
    sync::CanonicalMap unsignedMessage = decoded->envelope();
    unsignedMessage.insert(u"body"_s, body);
    trustRequire(
        verifySignature(sender->key.publicKey(), u"checkpoint", unsignedMessage, signature),
        refused);
}

void TestTrustAuthority::checkOperation(const sync::CanonicalMap& signedOperation, bool inDataset) {
    const char* refused = "operation_not_authorized";
    trustRequire(sync::validateWireType(u"signed_operation", signedOperation).has_value(), refused);
    const sync::CanonicalMap operation = trustMap(signedOperation, u"operation"_s);
    trustRequire(inDataset || !operation.contains(u"generation"_s), "dataset_certificate_required");
    QString before;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        before = current_;
        hook = duringVerification_;
    }
    const auto membership = known(trustText(operation, u"membership"_s));
    trustRequire(membership.has_value(), refused);
    trustRequire(trustText(operation, u"environment"_s) == membership->environment &&
                     trustText(operation, u"channel"_s) == u"production",
                 refused);
    const TrustMember* author = membership->byOrigin(trustText(operation, u"origin"_s));
    trustRequire(author != nullptr, refused);
    if (author->revoked) {
        const auto seq = sync::unsignedDecimal(operation.value(u"seq"_s));
        trustRequire(seq && *seq <= author->cutoff, refused);
    }
    trustRequire(verifySignature(author->key.publicKey(), u"operation", operation,
                                 signedOperation.value(u"signature"_s)),
                 refused);
    if (hook) {
        hook();
    }
    std::lock_guard lock(mutex_);
    trustRequire(current_ == before, "trust_changed");
}

void TestTrustAuthority::verifyOperation(const sync::CanonicalMap& signedOperation) {
    checkOperation(signedOperation, false);
}

void TestTrustAuthority::verifyDatasetOperation(const sync::CanonicalMap& certificate,
                                                const sync::CanonicalMap& signedOperation) {
    verifyReplacement(certificate);
    const auto replacement = sync::DatasetReplacement::create(certificate.value(u"replacement"_s));
    const sync::CanonicalMap operation = trustMap(signedOperation, u"operation"_s);
    trustRequire(trustText(operation, u"generation"_s) == replacement->id(),
                 "dataset_scope_mismatch");
    checkOperation(signedOperation, true);
}

// The group's ballot and votes are not modelled: the proposal of an active member of a known
// membership, signed with its key, stands for the commit.
QString TestTrustAuthority::verifyReplacement(const sync::CanonicalMap& certificate) {
    const char* refused = "dataset_proposal_unauthorized";
    trustRequire(sync::exactKeys(certificate, u"replacement signature commit").has_value(),
                 refused);
    const auto replacement = sync::DatasetReplacement::create(certificate.value(u"replacement"_s));
    trustRequire(replacement.has_value(), refused);
    const auto membership = known(replacement->membership());
    trustRequire(membership.has_value(), "dataset_unknown_configuration");
    trustRequire(replacement->environment() == membership->environment &&
                     replacement->channel() == u"production",
                 "dataset_commit_scope");
    const TrustMember* issuer = membership->byDevice(replacement->issuer());
    trustRequire(issuer != nullptr && !issuer->revoked &&
                     verifySignature(issuer->key.publicKey(), u"dataset_proposal",
                                     replacement->record(), certificate.value(u"signature"_s)),
                 refused);
    return issuer->origin;
}

QString anchorOf(const sync::CanonicalMap& proof) {
    return protocolValue(sync::contentDigest(u"clock_anchor", trustMap(proof, u"anchor"_s)));
}

sync::CanonicalMap clockUnder(const sync::CanonicalMap& proof, std::uint64_t millis,
                              std::uint64_t counter) {
    return sync::CanonicalMap{
        {u"millis"_s, QString::number(millis)},
        {u"counter"_s, QString::number(counter)},
        {u"observed_ms"_s, QString::number(millis)},
        {u"quality"_s, trustText(trustMap(proof, u"anchor"_s), u"quality"_s)},
        {u"anchor"_s, anchorOf(proof)},
    };
}

TestOriginClock::TestOriginClock(std::shared_ptr<TestTrustAuthority> authority, int member,
                                 std::uint64_t baseMs)
    : authority_(std::move(authority)), member_(member), baseMs_(baseMs) {}

void TestOriginClock::calibrate(sync::CanonicalMap proof) {
    std::lock_guard lock(mutex_);
    proof_ = std::move(proof);
}

std::optional<sync::CanonicalMap> TestOriginClock::proof() const {
    std::lock_guard lock(mutex_);
    return proof_;
}

void TestOriginClock::setFailure(std::optional<QString> code) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(code);
}

ClockCommit TestOriginClock::next(const std::optional<sync::CanonicalMap>& clock,
                                  const std::optional<sync::CanonicalMap>& continuity) {
    std::lock_guard lock(mutex_);
    if (failure_) {
        failSync(*failure_);
    }
    if (!proof_) {
        trustRequire(member_ == 0, "clock_calibration_required");
        proof_ = authority_->clockProof(member_, member_, baseMs_, u"anchored"_s);
    }
    if (clock && continuity && !continuity->isEmpty()) {
        trustRequire(trustText(*continuity, u"proof"_s) == trustText(*clock, u"anchor"_s),
                     "clock_continuity_invalid");
    }
    const std::uint64_t base =
        sequenceValue(trustText(trustMap(*proof_, u"anchor"_s), u"base_ms"_s));
    std::uint64_t millis = base;
    if (clock) {
        millis = std::max(millis, sequenceValue(trustText(*clock, u"millis"_s)) + 1);
    }
    const sync::CanonicalMap reading = clockUnder(*proof_, millis);
    const sync::CanonicalMap record{
        {u"process"_s, sync::testing::hex('7')},
        {u"elapsed"_s, QString::number(millis - base)},
        {u"wall"_s, QString::number(millis)},
        {u"proof"_s, trustText(reading, u"anchor"_s)},
    };
    return protocolValue(ClockCommit::create(reading, record, *proof_));
}

TestBlobFiles::TestBlobFiles(QString directory) : directory_(std::move(directory)) {
    QDir().mkpath(directory_);
}

QString TestBlobFiles::path(const QString& hash) const {
    return directory_ + u'/' + hash;
}

QString TestBlobFiles::put(const QByteArray& bytes) {
    const QString hash = base::Sha256::hexDigest(bytes);
    QFile file(path(hash));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("blob file not written");
    }
    return hash;
}

bool TestBlobFiles::hasVerifiedBytes(const QString& hash) {
    // Only a digest names a file, so no hash can reach outside the directory.
    if (!sync::hexDigest(sync::CanonicalValue(hash))) {
        return false;
    }
    QFile file(path(hash));
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        failSync("blob_storage");
    }
    base::Sha256 digest;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            failSync("blob_storage");
        }
        digest.update(chunk);
    }
    return base::toLowerHex(digest.finish()) == hash;
}

}  // namespace corvel::data::testing
