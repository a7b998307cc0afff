#pragma once

#include <QString>

#include <cstdint>

namespace brimwell::desktop::pairing {

// A development preview invitation: where the phone finds the desktop's temporary pairing
// server, the pin of its certificate, the one-time secret and when it stops being valid.
struct PairingInvitation {
    static constexpr const char* protocol = "brimwell-dev-pairing/2";
    static constexpr const char* prefix = "BRIM2.";

    QString address;
    int port = 0;
    // SHA-256 hex of the server certificate's DER bytes.
    QString fingerprint;
    QString secret;
    // Milliseconds since the Unix epoch, UTC.
    std::int64_t expiresAtMs = 0;

    // "BRIM2." and base64url, with padding, of the compact JSON object
    // {"v","h","p","f","s","e"} in that order: the text a phone scans or pastes.
    QString encode() const;

    friend bool operator==(const PairingInvitation&, const PairingInvitation&) = default;
};

}  // namespace brimwell::desktop::pairing
