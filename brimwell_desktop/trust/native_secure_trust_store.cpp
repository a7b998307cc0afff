#include "brimwell_desktop/trust/native_secure_trust_store.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/trust/secret_wipe.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/wire/companion_channel.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace brimwell::desktop::trust {

using corvel::domain::SecretBytes;
using platform::MethodReply;
using platform::StandardMap;
using platform::StandardValue;

namespace {

// The host answers every call; this only keeps a lost messenger from
// blocking the caller for ever.
constexpr int nativeStoreReplyLimitMs = 60000;

struct NativeStorePending {
    std::optional<MethodReply> reply;
    QEventLoop* loop = nullptr;
};

MethodReply nativeStoreInvoke(const platform::MessengerEndpoint& messenger, const char* channel,
                              const QString& method, const StandardValue& arguments) {
    if (!messenger.isAlive()) {
        return MethodReply::missingHandler();
    }
    auto pending = std::make_shared<NativeStorePending>();
    QEventLoop loop;
    pending->loop = &loop;
    platform::MethodChannel(messenger, QString::fromLatin1(channel))
        .invokeMethod(method, arguments, [pending](MethodReply reply) {
            pending->reply = std::move(reply);
            if (pending->loop != nullptr) {
                pending->loop->quit();
            }
        });
    if (!pending->reply) {
        QTimer::singleShot(nativeStoreReplyLimitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    pending->loop = nullptr;
    if (!pending->reply) {
        return MethodReply::missingHandler();
    }
    return std::move(*pending->reply);
}

// Bytes inside a value this code owns: wiped when nothing else shares them.
void nativeStoreWipe(const StandardValue& value) {
    if (const QByteArray* bytes = value.toBytes()) {
        wipeBytes(const_cast<QByteArray&>(*bytes));
    }
}

TrustResult<StandardValue> nativeStoreAnswer(const MethodReply& reply) {
    if (reply.isSuccess()) {
        return reply.value();
    }
    static const QStringList passed{
        QStringLiteral("store_busy"), QStringLiteral("store_unavailable"),
        QStringLiteral("store_corrupt"), QStringLiteral("invalid_request"),
        QStringLiteral("trust_generation_retired")};
    if (reply.isError() && passed.contains(reply.code())) {
        return std::unexpected(TrustFailure{reply.code()});
    }
    return trustFailure("store_unavailable");
}

bool nativeStoreFamilyVault(const QString& vault) {
    return vault.startsWith(u"mesh-") || vault.startsWith(u"group-");
}

// The digest that fences a family vault: the identity vault must still hold
// its current identity, not reset, when the call is made.
TrustResult<QString> nativeStoreIdentityFence(const platform::MessengerEndpoint& messenger,
                                              const std::optional<QString>& identityDevice) {
    auto answer = nativeStoreAnswer(nativeStoreInvoke(
        messenger, NativeSecureTrustStore::channelName, QStringLiteral("read"),
        StandardMap{{QStringLiteral("vault"), QStringLiteral("identity")},
                    {QStringLiteral("environment"), QStringLiteral("production")}}));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    StandardValue identity = std::move(*answer);
    const QByteArray* bytes = identity.toBytes();
    if (bytes == nullptr || !identityDevice) {
        nativeStoreWipe(identity);
        return trustFailure("identity_missing");
    }
    const auto decoded = corvel::sync::decodeCanonical(*bytes);
    const QString digest = corvel::base::Sha256::hexDigest(*bytes);
    nativeStoreWipe(identity);
    const corvel::sync::CanonicalMap* document = decoded ? decoded->toObject() : nullptr;
    if (document == nullptr) {
        return trustFailure("store_corrupt");
    }
    const corvel::sync::CanonicalValue identityValue = document->value(QStringLiteral("identity"));
    const corvel::sync::CanonicalMap* identityMap = identityValue.toObject();
    const corvel::sync::CanonicalValue device =
        identityMap ? identityMap->value(QStringLiteral("device")) : corvel::sync::CanonicalValue();
    if (document->value(QStringLiteral("reset")) == corvel::sync::CanonicalValue(true) ||
        device != corvel::sync::CanonicalValue(*identityDevice)) {
        return trustFailure("trust_generation_retired");
    }
    return digest;
}

}  // namespace

NativeSecureTrustStore::NativeSecureTrustStore(platform::MessengerEndpoint messenger, QString vault,
                                               std::optional<QString> identityDevice)
    : messenger_(std::move(messenger)),
      vault_(std::move(vault)),
      identityDevice_(std::move(identityDevice)) {}

TrustResult<std::shared_ptr<NativeSecureTrustStore>> NativeSecureTrustStore::create(
    platform::MessengerEndpoint messenger, QString vault, std::optional<QString> identityDevice) {
    static const QRegularExpression named(QStringLiteral("^(probe|mesh|group)-[0-9a-f]{64}$"));
    if (vault.startsWith(u"probe-") || !(vault == u"identity" || named.match(vault).hasMatch())) {
        return trustFailure("invalid_vault");
    }
    return std::shared_ptr<NativeSecureTrustStore>(new NativeSecureTrustStore(
        std::move(messenger), std::move(vault), std::move(identityDevice)));
}

TrustResult<StandardValue> NativeSecureTrustStore::call(const QString& method,
                                                        StandardMap arguments) const {
    if (auto channel = corvel::sync::validateCompanionChannel(); !channel) {
        throw corvel::domain::StateError(channel.error().message);
    }
    const MethodReply profile =
        nativeStoreInvoke(messenger_, pathsChannelName, QStringLiteral("buildProfile"), {});
    const StandardMap* answer = profile.isSuccess() ? profile.value().toMap() : nullptr;
    const StandardValue* channel = answer ? answer->find(u"channel") : nullptr;
    const StandardValue* diagnostics = answer ? answer->find(u"diagnostics") : nullptr;
    if (channel == nullptr || channel->toString() == nullptr ||
        *channel->toString() != u"production" || diagnostics == nullptr ||
        diagnostics->toBool() != std::optional<bool>(false)) {
        return trustFailure("store_unavailable");
    }

    std::optional<QString> fence;
    if (nativeStoreFamilyVault(vault_)) {
        auto digest = nativeStoreIdentityFence(messenger_, identityDevice_);
        if (!digest) {
            return std::unexpected(digest.error());
        }
        fence = std::move(*digest);
    }

    StandardMap full{{QStringLiteral("vault"), vault_},
                     {QStringLiteral("environment"), QStringLiteral("production")}};
    for (const auto& [key, value] : arguments.entries()) {
        full.insert(key, value);
    }
    arguments = {};
    if (fence) {
        full.insert(QStringLiteral("identity_expected"), fence->toLatin1());
    }
    const MethodReply reply = nativeStoreInvoke(messenger_, channelName, method, full);
    for (const auto& entry : full.entries()) {
        nativeStoreWipe(entry.second);
    }
    return nativeStoreAnswer(reply);
}

TrustResult<std::optional<SecretBytes>> NativeSecureTrustStore::read() {
    auto answer = call(QStringLiteral("read"), {});
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->isNull()) {
        return std::optional<SecretBytes>();
    }
    const QByteArray* bytes = answer->toBytes();
    if (bytes == nullptr || bytes->isEmpty() || bytes->size() > limit) {
        nativeStoreWipe(*answer);
        return trustFailure("store_corrupt");
    }
    std::optional<SecretBytes> stored(SecretBytes::fromBytes(*bytes));
    nativeStoreWipe(*answer);
    return stored;
}

TrustResult<bool> NativeSecureTrustStore::compareExchange(std::optional<QByteArrayView> expected,
                                                          QByteArrayView replacement) {
    if (replacement.isEmpty() || replacement.size() > limit ||
        (expected && expected->size() > limit)) {
        return trustFailure("invalid_request");
    }
    StandardMap arguments;
    arguments.insert(QStringLiteral("expected"),
                     expected ? StandardValue(expected->toByteArray()) : StandardValue());
    arguments.insert(QStringLiteral("replacement"), replacement.toByteArray());
    auto answer = call(QStringLiteral("compareExchange"), std::move(arguments));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    const std::optional<bool> swapped = answer->toBool();
    if (!swapped) {
        return trustFailure("store_unavailable");
    }
    return *swapped;
}

TrustResult<void> NativeSecureTrustStore::clearRelated(QByteArrayView expected) {
    if (vault_ != u"identity") {
        return trustFailure("invalid_vault");
    }
    const QByteArray digest = corvel::base::Sha256::hexDigest(expected).toLatin1();
    auto answer =
        call(QStringLiteral("clearRelated"), StandardMap{{QStringLiteral("expected"), digest}});
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->toBool() != std::optional<bool>(true)) {
        return trustFailure("concurrent_trust_change");
    }
    return {};
}

}  // namespace brimwell::desktop::trust
