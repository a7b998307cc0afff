#include "host/desktop_support_adapter.h"

#include "host/channel_values.h"

#include <QStringDecoder>
#include <QStringList>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

namespace {

MethodReply supportError(const char* code) {
    return MethodReply::error(QString::fromLatin1(code),
                              QStringLiteral("The support request could not complete."));
}

std::optional<QString> supportSlotText(const QByteArray& bytes) {
    if (bytes.size() > DesktopSupportAdapter::slotLimit) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

bool isSupportText(const StandardValue& value) {
    return value.isString() &&
           desktop::platform::utf8Length(*value.toString()) <= DesktopSupportAdapter::slotLimit;
}

}  // namespace

KeychainItem DesktopSupportKeychain::query(DesktopBuildProfile profile,
                                           const std::optional<QString>& space,
                                           const QString& slot) {
    return {profile.supportService(space), slot};
}

DesktopSupportAdapter::DesktopSupportAdapter(HostBuildInfo bundle,
                                             std::optional<DesktopBuildProfile> profile,
                                             std::shared_ptr<KeychainStore> keychain,
                                             std::optional<QString> supportRoot,
                                             WebsiteOpener openWebsite)
    : bundle_(std::move(bundle)),
      profile_(profile),
      keychain_(std::move(keychain)),
      supportRoot_(std::move(supportRoot)),
      openWebsite_(std::move(openWebsite)) {}

MethodReply DesktopSupportAdapter::handle(const MethodCall& call) const {
    if (!QStringList{"read", "compareAndSet", "buildInfo", "openWebsite"}.contains(call.method)) {
        return MethodReply::notImplemented();
    }
    if (!profile_) {
        return supportError("invalid_request");
    }
    const StandardMap* arguments = channel_values::stringKeyedMap(call.arguments);
    const StandardValue* environment = arguments ? arguments->find(u"environment") : nullptr;
    if (environment == nullptr || !environment->isString() ||
        *environment->toString() != profile_->rawValue()) {
        return supportError("invalid_request");
    }
    if (call.method == u"buildInfo" || call.method == u"openWebsite") {
        if (!arguments->hasExactlyKeys({u"environment"})) {
            return supportError("invalid_request");
        }
        if (call.method == u"buildInfo") {
            if (bundle_.version.isEmpty() || bundle_.build.isEmpty() ||
                bundle_.packageId.isEmpty()) {
                return supportError("build_info_unavailable");
            }
            return MethodReply::success(StandardMap{{"version", bundle_.version},
                                                    {"build", bundle_.build},
                                                    {"packageId", bundle_.packageId}});
        }
        const QUrl website(bundle_.website);
        const bool opened = website.isValid() && website.scheme() == u"https" && openWebsite_ &&
                            openWebsite_(website);
        return opened ? MethodReply::success(true) : supportError("website_unavailable");
    }

    QStringList keys{QStringLiteral("environment"), QStringLiteral("slot")};
    if (call.method == u"compareAndSet") {
        keys.append({QStringLiteral("expected"), QStringLiteral("next")});
    }
    std::optional<QString> space;
    if (const StandardValue* given = arguments->find(u"namespace")) {
        if (profile_->value() != DesktopBuildProfile::Case::development || !given->isString() ||
            !channel_values::isLowerHex(*given->toString(), 64)) {
            return supportError("invalid_request");
        }
        space = *given->toString();
        keys.append(QStringLiteral("namespace"));
    }
    const StandardValue* slot = arguments->find(u"slot");
    if (!arguments->hasExactlyKeys(keys) || !slot->isString() ||
        !QStringList{"consent", "client", "draft"}.contains(*slot->toString())) {
        return supportError("invalid_request");
    }
    if (call.method == u"compareAndSet") {
        const StandardValue& expected = *arguments->find(u"expected");
        if (!(expected.isNull() || isSupportText(expected)) ||
            !isSupportText(*arguments->find(u"next"))) {
            return supportError("invalid_request");
        }
    }
    const KeychainItem item = DesktopSupportKeychain::query(*profile_, space, *slot->toString());
    auto reply = DesktopSupportKeychain::withLock(*profile_, supportRoot_, space, [&] {
        return slotOperation(call.method, item, *arguments);
    });
    if (!reply) {
        return supportError(reply.error() == KeychainLockFailure::busy ? "store_busy"
                                                                       : "store_unavailable");
    }
    return *reply;
}

MethodReply DesktopSupportAdapter::slotOperation(const QString& method, const KeychainItem& item,
                                                 const StandardMap& arguments) const {
    const KeychainRead stored = keychain_->read(item);
    if (stored.status != KeychainStatus::success && stored.status != KeychainStatus::notFound) {
        return supportError("store_unavailable");
    }
    const bool exists = stored.status == KeychainStatus::success;
    std::optional<QString> text;
    if (exists) {
        text = supportSlotText(stored.value);
        if (!text) {
            return supportError("store_corrupt");
        }
    }
    if (method == u"read") {
        return MethodReply::success(text ? StandardValue(*text) : StandardValue());
    }
    const StandardValue& expected = *arguments.find(u"expected");
    const QByteArray next = arguments.find(u"next")->toString()->toUtf8();
    KeychainStatus status;
    if (exists) {
        if (!expected.isString() || expected.toString()->toUtf8() != stored.value) {
            return MethodReply::success(false);
        }
        status = keychain_->update(item, next);
    } else {
        if (!expected.isNull()) {
            return MethodReply::success(false);
        }
        status = keychain_->add(item, next);
    }
    if (status == KeychainStatus::duplicate) {
        return MethodReply::success(false);
    }
    return status == KeychainStatus::success ? MethodReply::success(true)
                                             : supportError("store_unavailable");
}

}  // namespace brimwell::host
