#pragma once

#include "brimwell_desktop/platform/method_reply.h"
#include "brimwell_desktop/platform/standard_value.h"
#include "host/desktop_build_profile.h"
#include "host/keychain_store.h"

#include <QString>

#include <memory>
#include <optional>

namespace brimwell::host {

// Answers "app.brimwell.desktop/trust.v1": the trust identity, the mesh,
// group and recovery vaults fenced by that identity, and the mesh clock. Each
// vault is one keychain item; each read-check-write runs under lock files, so
// that no other request of this user interleaves with it.
//
// The identity never crosses the channel as a fence: "identity_expected" and
// the "expected" of "clearRelated" carry the lower-case hex SHA-256 of the
// identity, compared with the digest of the stored one. Since the keychain
// cannot list its items, the family vaults of a service are also named in an
// index item (account "index"), changed only under the identity lock: a name
// is added before its vault is created and removed after it is deleted.
class DesktopTrustAdapter {
public:
    static constexpr qsizetype limit = 1048576;
    static constexpr const char* channelName = "app.brimwell.desktop/trust.v1";
    // Development builds only; the library never sends it.
    static QString probeFamilyKey() { return QStringLiteral("probe_family"); }
    static constexpr const char* indexAccount = "index";

    DesktopTrustAdapter(std::optional<DesktopBuildProfile> profile,
                        std::shared_ptr<KeychainStore> keychain,
                        std::optional<QString> supportRoot = std::nullopt);

    desktop::platform::MethodReply handle(const desktop::platform::MethodCall& call) const;

    static bool acceptsTrust(const QString& method, const desktop::platform::StandardMap& arguments,
                             DesktopBuildProfile build);

private:
    std::optional<DesktopBuildProfile> profile_;
    std::shared_ptr<KeychainStore> keychain_;
    std::optional<QString> supportRoot_;
};

}  // namespace brimwell::host
