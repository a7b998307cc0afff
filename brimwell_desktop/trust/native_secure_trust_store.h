#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/platform/standard_value.h"
#include "brimwell_desktop/trust/secure_trust_store.h"

#include <QString>

#include <memory>
#include <optional>

namespace brimwell::desktop::trust {

// A keychain vault of the host, reached over "app.brimwell.desktop/trust.v1".
// Holds nothing but its vault name and owner: every operation asks the host
// afresh. A "mesh-" or "group-" vault belongs to one identity: each call first
// reads the identity vault and sends the lower-case hex SHA-256 of its bytes as
// "identity_expected", so that the host refuses the call once that identity is
// reset or replaced. The calls wait for the host's answer on a local event loop.
class NativeSecureTrustStore final : public SecureTrustStore {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/trust.v1";
    static constexpr const char* pathsChannelName = "app.brimwell.desktop/paths.v1";

    // "invalid_vault" for any name other than "identity", "mesh-" or "group-"
    // followed by 64 lower-case hex digits.
    static TrustResult<std::shared_ptr<NativeSecureTrustStore>> create(
        platform::MessengerEndpoint messenger, QString vault = QStringLiteral("identity"),
        std::optional<QString> identityDevice = std::nullopt);

    const QString& vault() const { return vault_; }

    TrustResult<std::optional<corvel::domain::SecretBytes>> read() override;
    TrustResult<bool> compareExchange(std::optional<QByteArrayView> expected,
                                      QByteArrayView replacement) override;
    // Removes the mesh, group and recovery vaults of this identity, only while
    // the identity vault still holds exactly `expected`; "concurrent_trust_change"
    // when it does not. Only on the identity vault ("invalid_vault").
    TrustResult<void> clearRelated(QByteArrayView expected);

private:
    NativeSecureTrustStore(platform::MessengerEndpoint messenger, QString vault,
                           std::optional<QString> identityDevice);
    // Throws corvel::domain::StateError when this build's companion channel
    // is not supported: no call may go out then.
    TrustResult<platform::StandardValue> call(const QString& method,
                                              platform::StandardMap arguments) const;

    platform::MessengerEndpoint messenger_;
    QString vault_;
    std::optional<QString> identityDevice_;
};

}  // namespace brimwell::desktop::trust
