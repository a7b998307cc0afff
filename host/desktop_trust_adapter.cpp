#include "host/desktop_trust_adapter.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "host/channel_values.h"
#include "host/keychain_locks.h"

#include <openssl/crypto.h>

#include <QStringList>

#include <cmath>
#include <ctime>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

namespace {

MethodReply trustError(const char* code) {
    return MethodReply::error(QString::fromLatin1(code),
                              QStringLiteral("Secure trust storage could not complete."));
}

bool isTrustFamilyVault(QStringView vault) {
    for (QStringView prefix : {u"mesh-", u"group-", u"recovery-"}) {
        if (vault.startsWith(prefix)) {
            return channel_values::isLowerHex(vault.sliced(prefix.size()), 64);
        }
    }
    return false;
}

bool isTrustProbeVault(QStringView vault) {
    return vault.startsWith(u"probe-") && channel_values::isLowerHex(vault.sliced(6), 64);
}

bool isTrustValue(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.size() <= DesktopTrustAdapter::limit;
}

// The fence the library sends: the identity's SHA-256 as 64 lower-case hex digits.
bool isIdentityDigest(const StandardValue& value) {
    const QByteArray* bytes = value.toBytes();
    return bytes != nullptr && channel_values::isLowerHex(QString::fromLatin1(*bytes), 64);
}

bool identityMatches(const QByteArray& identity, const QByteArray& digest) {
    const QByteArray stored = corvel::base::Sha256::hexDigest(identity).toLatin1();
    return stored.size() == digest.size() &&
           CRYPTO_memcmp(stored.constData(), digest.constData(), stored.size()) == 0;
}

MethodReply trustMeshClock() {
    // The boot clock keeps counting while the machine sleeps.
    struct timespec now {};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return trustError("store_unavailable");
    }
    const double milliseconds =
        static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    if (!std::isfinite(milliseconds) || milliseconds < 0 || milliseconds >= 9.2233720368547758e18) {
        return trustError("store_unavailable");
    }
    return MethodReply::success(QString::number(static_cast<qint64>(milliseconds)));
}

// The index of a service's family vaults; a missing index names none.
struct TrustIndex {
    QStringList names;
    bool stored = false;
};

std::expected<TrustIndex, const char*> readTrustIndex(KeychainStore& keychain,
                                                      const QString& service) {
    const KeychainRead read = keychain.read({service, DesktopTrustAdapter::indexAccount});
    if (read.status == KeychainStatus::notFound) {
        return TrustIndex{};
    }
    if (read.status != KeychainStatus::success) {
        return std::unexpected("store_unavailable");
    }
    const auto parsed = corvel::base::readJson(read.value);
    const corvel::base::JsonArray* array = parsed ? parsed->toArray() : nullptr;
    if (array == nullptr) {
        return std::unexpected("store_corrupt");
    }
    TrustIndex index{{}, true};
    for (const corvel::base::JsonValue& item : *array) {
        const QString* name = item.toString();
        if (name == nullptr) {
            return std::unexpected("store_corrupt");
        }
        index.names.append(*name);
    }
    return index;
}

const char* writeTrustIndex(KeychainStore& keychain, const QString& service,
                            const TrustIndex& index) {
    corvel::base::JsonArray array;
    for (const QString& name : index.names) {
        array.append(name);
    }
    const QByteArray bytes = corvel::base::writeCompactJson(array);
    const KeychainItem item{service, DesktopTrustAdapter::indexAccount};
    const KeychainStatus status =
        index.stored ? keychain.update(item, bytes) : keychain.add(item, bytes);
    return status == KeychainStatus::success ? nullptr : "store_unavailable";
}

struct TrustCall {
    QString method;
    const StandardMap& arguments;
    QString vault;
    QString service;
    KeychainItem item;
};

class TrustOperation {
public:
    TrustOperation(KeychainStore& keychain, const KeychainLockDirectory& directory,
                   const TrustCall& call)
        : keychain_(keychain), directory_(directory), call_(call) {}

    MethodReply run() {
        if (call_.method == u"probeStorageCheck") {
            return probeStorageCheck();
        }
        if (call_.method == u"deleteProbe") {
            const KeychainStatus status = keychain_.remove(call_.item);
            return status == KeychainStatus::success || status == KeychainStatus::notFound
                       ? MethodReply::success(true)
                       : trustError("store_unavailable");
        }
        const KeychainRead stored = keychain_.read(call_.item);
        if (stored.status != KeychainStatus::success && stored.status != KeychainStatus::notFound) {
            return trustError("store_unavailable");
        }
        const bool exists = stored.status == KeychainStatus::success;
        if (exists && !isTrustValue(stored.value)) {
            return trustError("store_corrupt");
        }
        if (call_.method == u"read") {
            return MethodReply::success(exists ? StandardValue(stored.value) : StandardValue());
        }
        if (call_.method == u"compareExchange") {
            return compareExchange(exists ? std::optional<QByteArray>(stored.value) : std::nullopt);
        }
        return clearRelated(exists ? std::optional<QByteArray>(stored.value) : std::nullopt);
    }

private:
    MethodReply probeStorageCheck() {
        const auto attributes = keychain_.attributes(call_.item);
        if (!attributes) {
            return trustError("store_unavailable");
        }
        return MethodReply::success(attributes->thisDeviceOnly && !attributes->synchronizable &&
                                    attributes->account == call_.vault);
    }

    MethodReply compareExchange(const std::optional<QByteArray>& stored) {
        const QByteArray* replacement = call_.arguments.find(u"replacement")->toBytes();
        const StandardValue& expected = *call_.arguments.find(u"expected");
        const bool expectedOk =
            expected.isNull() || (expected.toBytes() != nullptr &&
                                  expected.toBytes()->size() <= DesktopTrustAdapter::limit);
        if (replacement == nullptr || !isTrustValue(*replacement) || !expectedOk) {
            return trustError("invalid_request");
        }
        KeychainStatus status;
        if (expected.isNull()) {
            if (stored) {
                return MethodReply::success(false);
            }
            if (isTrustFamilyVault(call_.vault)) {
                if (const char* failure = indexVault()) {
                    return trustError(failure);
                }
            }
            status = keychain_.add(call_.item, *replacement);
        } else {
            if (!stored || *stored != *expected.toBytes()) {
                return MethodReply::success(false);
            }
            status = keychain_.update(call_.item, *replacement);
        }
        if (status == KeychainStatus::duplicate) {
            return MethodReply::success(false);
        }
        return status == KeychainStatus::success ? MethodReply::success(true)
                                                 : trustError("store_unavailable");
    }

    // Names the vault in the index before it is created, so that clearing
    // finds it even if this process dies right after the create.
    const char* indexVault() {
        auto index = readTrustIndex(keychain_, call_.service);
        if (!index) {
            return index.error();
        }
        if (index->names.contains(call_.vault)) {
            return nullptr;
        }
        index->names.append(call_.vault);
        return writeTrustIndex(keychain_, call_.service, *index);
    }

    MethodReply clearRelated(const std::optional<QByteArray>& identity) {
        const StandardValue& expected = *call_.arguments.find(u"expected");
        if (!isIdentityDigest(expected)) {
            return trustError("invalid_request");
        }
        if (!identity || !identityMatches(*identity, *expected.toBytes())) {
            return MethodReply::success(false);
        }
        auto index = readTrustIndex(keychain_, call_.service);
        if (!index) {
            return trustError(index.error());
        }
        const QStringList listed = index->names;
        for (const QString& name : listed) {
            if (!isTrustFamilyVault(name)) {
                continue;
            }
            {
                auto vaultLock = directory_.lock(name + QStringLiteral(".lock"));
                if (!vaultLock) {
                    return trustError(vaultLock.error() == KeychainLockFailure::busy
                                          ? "store_busy"
                                          : "store_unavailable");
                }
                const KeychainStatus removed = keychain_.remove({call_.service, name});
                if (removed != KeychainStatus::success && removed != KeychainStatus::notFound) {
                    return trustError("store_unavailable");
                }
            }
            index->names.removeAll(name);
            if (const char* failure = writeTrustIndex(keychain_, call_.service, *index)) {
                return trustError(failure);
            }
        }
        return MethodReply::success(true);
    }

    KeychainStore& keychain_;
    const KeychainLockDirectory& directory_;
    const TrustCall& call_;
};

}  // namespace

DesktopTrustAdapter::DesktopTrustAdapter(std::optional<DesktopBuildProfile> profile,
                                         std::shared_ptr<KeychainStore> keychain,
                                         std::optional<QString> supportRoot)
    : profile_(profile), keychain_(std::move(keychain)), supportRoot_(std::move(supportRoot)) {}

bool DesktopTrustAdapter::acceptsTrust(const QString& method, const StandardMap& arguments,
                                       DesktopBuildProfile build) {
    const bool development = build.value() == DesktopBuildProfile::Case::development;
    const StandardValue* vaultValue = arguments.find(u"vault");
    if (vaultValue == nullptr || !vaultValue->isString()) {
        return false;
    }
    const QString& vault = *vaultValue->toString();
    const StandardValue* family = arguments.find(probeFamilyKey());
    if (family != nullptr && (!development || !family->isString() ||
                              !channel_values::isLowerHex(*family->toString(), 64))) {
        return false;
    }
    const bool probeVault = isTrustProbeVault(vault);
    const StandardValue* environment = arguments.find(u"environment");
    if (environment == nullptr) {
        if (!(probeVault && development)) {
            return false;
        }
    } else if (!environment->isString() || *environment->toString() != build.rawValue()) {
        return false;
    }
    const bool familyVault = isTrustFamilyVault(vault);
    if (!(vault == u"identity" || familyVault || (development && probeVault))) {
        return false;
    }
    if (method == u"deleteProbe" || method == u"probeStorageCheck") {
        if (!development || !(probeVault || family != nullptr)) {
            return false;
        }
    } else if (method != u"read" && method != u"compareExchange" && method != u"clearRelated") {
        return false;
    }
    if (method == u"clearRelated" && vault != u"identity") {
        return false;
    }
    QStringList keys{QStringLiteral("vault")};
    if (environment != nullptr) {
        keys.append(QStringLiteral("environment"));
    }
    if (family != nullptr) {
        keys.append(probeFamilyKey());
    }
    if (familyVault) {
        keys.append(QStringLiteral("identity_expected"));
    }
    if (method == u"compareExchange") {
        keys.append({QStringLiteral("expected"), QStringLiteral("replacement")});
    }
    if (method == u"clearRelated") {
        keys.append(QStringLiteral("expected"));
    }
    return arguments.hasExactlyKeys(keys);
}

MethodReply DesktopTrustAdapter::handle(const MethodCall& call) const {
    if (!profile_) {
        return trustError("invalid_build_profile");
    }
    if (call.method == u"meshClock") {
        return call.arguments.isNull() ? trustMeshClock() : trustError("invalid_request");
    }
    if (profile_->value() == DesktopBuildProfile::Case::development &&
        !QStringList{"read", "compareExchange", "deleteProbe", "probeStorageCheck", "clearRelated"}
             .contains(call.method)) {
        return MethodReply::notImplemented();
    }
    const StandardMap* arguments = channel_values::stringKeyedMap(call.arguments);
    if (arguments == nullptr || !acceptsTrust(call.method, *arguments, *profile_)) {
        return trustError("invalid_request");
    }
    const QString vault = *arguments->find(u"vault")->toString();
    const StandardValue* family = arguments->find(probeFamilyKey());
    QString service = QStringLiteral("app.brimwell.desktop.trust.v1.") + profile_->rawValue();
    QString folder = QStringLiteral("trust-") + profile_->rawValue();
    if (family != nullptr) {
        service += QStringLiteral(".probe.") + *family->toString();
        folder += QStringLiteral("/probe-") + *family->toString();
    }
    auto directory = KeychainLockDirectory::open(supportRoot_, folder);
    if (!directory) {
        return trustError("store_unavailable");
    }
    const auto lockFailure = [](KeychainLockFailure failure) {
        return trustError(failure == KeychainLockFailure::busy ? "store_busy"
                                                               : "store_unavailable");
    };

    // Held until the call ends, so that the identity cannot change under an
    // operation on a vault it fences.
    std::optional<KeychainLock> identityLock;
    if (isTrustFamilyVault(vault)) {
        const StandardValue& fence = *arguments->find(u"identity_expected");
        if (!isIdentityDigest(fence)) {
            return trustError("invalid_request");
        }
        auto locked = directory->lock(QStringLiteral("identity.lock"));
        if (!locked) {
            return lockFailure(locked.error());
        }
        identityLock.emplace(std::move(*locked));
        const KeychainRead identity = keychain_->read({service, QStringLiteral("identity")});
        if (identity.status != KeychainStatus::success) {
            return trustError("store_unavailable");
        }
        if (!identityMatches(identity.value, *fence.toBytes())) {
            return trustError("trust_generation_retired");
        }
    }
    auto vaultLock = directory->lock(vault + QStringLiteral(".lock"));
    if (!vaultLock) {
        return lockFailure(vaultLock.error());
    }
    const TrustCall trustCall{call.method, *arguments, vault, service, {service, vault}};
    MethodReply reply = TrustOperation(*keychain_, *directory, trustCall).run();
    // The vault lock goes before the identity lock.
    { KeychainLock released = std::move(*vaultLock); }
    identityLock.reset();
    return reply;
}

}  // namespace brimwell::host
