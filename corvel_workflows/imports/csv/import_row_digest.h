#pragma once

#include "corvel_base/crypto/sha256.h"

#include <QByteArray>
#include <QString>

namespace corvel::workflows {

// A SHA-256 digest held as its 32 bytes. Its text, wherever one is shown, hashed or compared
// with a stored value, is the 64 lower-case hex digits.
class ImportRowDigest {
public:
    ImportRowDigest() = default;
    explicit ImportRowDigest(const base::Sha256Digest& bytes) : m_bytes(bytes) {}

    const base::Sha256Digest& bytes() const { return m_bytes; }
    QString hex() const;
    void appendHex(QByteArray& out) const;
    // Writes the 64 hex digits at `out`; returns the end of what it wrote.
    char* writeHex(char* out) const;

    friend bool operator==(const ImportRowDigest&, const ImportRowDigest&) = default;

private:
    base::Sha256Digest m_bytes{};
};

}  // namespace corvel::workflows
