#pragma once

#include "host/desktop_build_profile.h"

#include <QByteArray>

#include <chrono>
#include <expected>

namespace brimwell::host {

// A fresh self-signed session identity: a new P-256 key and a certificate for
// "localhost" valid from one minute before its creation to one hour after.
class SessionIdentity {
public:
    SessionIdentity(QByteArray certificatePem, QByteArray privateKeyPem, QByteArray der);
    SessionIdentity(SessionIdentity&&) noexcept = default;
    SessionIdentity& operator=(SessionIdentity&&) noexcept = default;
    SessionIdentity(const SessionIdentity&) = delete;
    SessionIdentity& operator=(const SessionIdentity&) = delete;
    // Wipes the key text when this is its last holder.
    ~SessionIdentity();

    // PEM texts without a line feed after the end line.
    const QByteArray& certificatePem() const { return certificatePem_; }
    const QByteArray& privateKeyPem() const { return privateKeyPem_; }  // PKCS#8
    const QByteArray& der() const { return der_; }

    static std::expected<SessionIdentity, QString> create(
        DesktopBuildProfile flavour, std::chrono::system_clock::time_point createdAt);
    // Whether this host's cryptography can make P-256 keys at all.
    static bool available();

private:
    QByteArray certificatePem_;
    QByteArray privateKeyPem_;
    QByteArray der_;
};

}  // namespace brimwell::host
