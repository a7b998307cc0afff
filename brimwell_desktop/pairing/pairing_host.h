#pragma once

#include "brimwell_desktop/pairing/pairing_invitation.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::desktop::pairing {

// The temporary server of a development preview pairing, as the companion home drives it. The
// pairing subsystem provides the server; the home only starts it on an address, reads its state
// and closes it.
class PairingHost {
public:
    // The states a host passes through, as their text.
    static constexpr const char* idle = "idle";
    static constexpr const char* inviting = "inviting";
    static constexpr const char* verifying = "verifying";
    static constexpr const char* paired = "paired";
    static constexpr const char* expired = "expired";
    static constexpr const char* ended = "ended";
    static constexpr const char* unavailable = "unavailable";

    virtual ~PairingHost() = default;

    virtual QString state() const = 0;
    // The computer's name as the phone will show it.
    virtual QString displayName() const = 0;
    // While valid and unused.
    virtual std::optional<PairingInvitation> invitation() const = 0;
    // Six digits, once the phone has presented the invitation.
    virtual std::optional<QString> confirmationNumber() const = 0;
    // Successful round trips since pairing.
    virtual int roundTrips() const = 0;

    // Serves on `address` with the identity's certificate chain, DER and private key; true once
    // it listens. The host copies the key before it first suspends: the caller wipes its array as
    // soon as this returns. A used host refuses.
    virtual QCoro::Task<bool> start(QHostAddress address, QByteArray certificateChain,
                                    QByteArray der, const QByteArray& privateKey) = 0;
    virtual QCoro::Task<void> close() = 0;
};

// Makes a host that calls `onChange` after each change of its state. Returns nothing when no
// pairing server is available in this build.
using PairingHostFactory =
    std::function<std::shared_ptr<PairingHost>(std::function<void()> onChange)>;

}  // namespace brimwell::desktop::pairing
