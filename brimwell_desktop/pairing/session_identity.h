#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace brimwell::desktop::pairing {

// Why no session identity was made: "identity_provider_unavailable" with the text
// "Identity provider unavailable" for an answer of the wrong shape, otherwise the
// host's own error code and message.
struct SessionIdentityFailure {
    QString code;
    QString message;

    friend bool operator==(const SessionIdentityFailure&, const SessionIdentityFailure&) = default;
};

// The certificate and key that a TLS server of the desktop presents, fresh from
// the host for each server. Peers do not trust it through a chain: they pin the
// SHA-256 of its DER bytes. The identity owns private copies of its bytes.
class SessionIdentity {
public:
    static constexpr const char* channelName = "app.brimwell.desktop/tls.v1";
    // Each array: 1 to 65,536 bytes.
    static constexpr qsizetype kMaxBytes = 65'536;

    // Asks the host's "create" over the library's side of the messenger.
    static QCoro::Task<std::expected<SessionIdentity, SessionIdentityFailure>> create(
        platform::MessengerEndpoint host);

    // PEM text of the certificate, the server's certificate chain.
    const QByteArray& certificate() const { return certificate_; }
    // PEM text of the private key; its holder wipes it once a server loaded it.
    const QByteArray& privateKey() const { return privateKey_; }
    // The certificate in DER form, the input of the pin.
    const QByteArray& der() const { return der_; }

    // Overwrites the private key with zeros.
    void wipePrivateKey() noexcept;

private:
    SessionIdentity(QByteArray certificate, QByteArray privateKey, QByteArray der);

    QByteArray certificate_;
    QByteArray privateKey_;
    QByteArray der_;
};

}  // namespace brimwell::desktop::pairing
