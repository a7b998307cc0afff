#pragma once

#include "brimwell_desktop/platform/method_reply.h"
#include "host/desktop_build_profile.h"
#include "host/host_build_info.h"
#include "host/keychain_locks.h"
#include "host/keychain_store.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::host {

// The support slots' keychain items and their lock, one per namespace (or
// one for the installation without a namespace) and environment.
class DesktopSupportKeychain {
public:
    static KeychainItem query(DesktopBuildProfile profile, const std::optional<QString>& space,
                              const QString& slot);
    // Runs `body` under the support lock; nothing waits for a held lock.
    template <typename Body>
    static auto withLock(DesktopBuildProfile profile, const std::optional<QString>& supportRoot,
                         const std::optional<QString>& space, Body body)
        -> std::expected<decltype(body()), KeychainLockFailure> {
        auto directory = KeychainLockDirectory::open(
            supportRoot, QStringLiteral("support-") + profile.rawValue());
        if (!directory) {
            return std::unexpected(directory.error());
        }
        auto lock = directory->lock((space ? *space : QStringLiteral("installation")) +
                                    QStringLiteral(".lock"));
        if (!lock) {
            return std::unexpected(lock.error());
        }
        return body();
    }
};

// Answers "app.brimwell.desktop/support.v1": build information, the maker's
// website and the keychain slots "client", "consent" and "draft", replaced
// only by compare-and-set.
class DesktopSupportAdapter {
public:
    static constexpr qsizetype slotLimit = 1000000;
    static constexpr const char* channelName = "app.brimwell.desktop/support.v1";

    using WebsiteOpener = std::function<bool(const QUrl& address)>;

    DesktopSupportAdapter(HostBuildInfo bundle, std::optional<DesktopBuildProfile> profile,
                          std::shared_ptr<KeychainStore> keychain,
                          std::optional<QString> supportRoot, WebsiteOpener openWebsite);

    desktop::platform::MethodReply handle(const desktop::platform::MethodCall& call) const;

private:
    desktop::platform::MethodReply slotOperation(
        const QString& method, const KeychainItem& item,
        const desktop::platform::StandardMap& arguments) const;

    HostBuildInfo bundle_;
    std::optional<DesktopBuildProfile> profile_;
    std::shared_ptr<KeychainStore> keychain_;
    std::optional<QString> supportRoot_;
    WebsiteOpener openWebsite_;
};

}  // namespace brimwell::host
