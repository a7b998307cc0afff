#pragma once

#include "brimwell_desktop/pairing/session_identity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <memory>
#include <optional>

// Kept incomplete here: the composition headers reach this one, and Qt Network stays private
// to the application library.
class QHostAddress;

namespace brimwell::desktop {

// What the pairing pages need of the computer: whether the host can make session identities, the
// platform name peers know, fresh identities and the addresses a phone may reach.
// A created session identity, shared so that whoever is done with it last wipes its key for
// every holder.
struct PreviewIdentity {
    std::shared_ptr<pairing::SessionIdentity> identity;
};

class PreviewPairingPlatform {
public:
    using IdentityResult = std::expected<PreviewIdentity, pairing::SessionIdentityFailure>;

    virtual ~PreviewPairingPlatform() = default;

    virtual bool ready() const = 0;
    virtual QString platformName() const = 0;
    // A fresh session identity; the one object whose key its last user wipes.
    virtual QCoro::Task<IdentityResult> createIdentity() const = 0;
    // The addresses offered for an invitation, or nothing when they could not be read.
    virtual QCoro::Task<std::optional<QList<QHostAddress>>> localAddresses() const = 0;
};

}  // namespace brimwell::desktop
