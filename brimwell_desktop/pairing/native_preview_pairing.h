#pragma once

#include "brimwell_desktop/pairing/preview_pairing_platform.h"
#include "brimwell_desktop/platform/engine_messenger.h"

#include <QString>

#include <functional>

namespace brimwell::desktop {

// The desktop's pairing platform: its name as peers know it, whether the host can create
// session identities, the identities themselves and the computer's local addresses. The
// readiness is asked once per process, before the first composition, and every later
// composition takes the same value.
class NativePreviewPairing final : public PreviewPairingPlatform {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/tls.v1";
    static constexpr const char* platformNameText = "linux";
    static constexpr const char* unavailableMessage = "Preview identity unavailable";

    // Every address of every interface, in the order the system lists them.
    using AddressSource = std::function<QList<QHostAddress>()>;

    // Asks the host "ready" and keeps the answer for the process: true only for the boolean true;
    // anything else, an error or no answer is false. Never fails; `done` runs on the main thread.
    static void prepare(const platform::MessengerEndpoint& messenger, std::function<void()> done);
    // A pairing with the kept readiness that asks `host` for identities.
    static NativePreviewPairing current(platform::MessengerEndpoint host = {});

    NativePreviewPairing(QString platform, bool ready, platform::MessengerEndpoint host = {},
                         AddressSource addresses = {});

    const QString& platform() const { return platform_; }
    bool ready() const override { return ready_; }
    QString platformName() const override { return platform_; }
    // Fails at once with "unsupported_operation" / "Preview identity unavailable" when not
    // ready; otherwise the host's "create" on the channel above.
    QCoro::Task<IdentityResult> createIdentity() const override;
    // The IPv4 addresses without loopback and link-local ones; empty when not ready.
    QCoro::Task<std::optional<QList<QHostAddress>>> localAddresses() const override;

    // The addresses of `all` that an invitation may name, in their order.
    static QList<QHostAddress> invitationAddresses(const QList<QHostAddress>& all);

private:
    QString platform_;
    bool ready_ = false;
    platform::MessengerEndpoint host_;
    AddressSource addresses_;
};

}  // namespace brimwell::desktop
