#pragma once

#include "brimwell_desktop/platform/standard_value.h"
#include "corvel_base/crypto/sha256.h"
#include "host/file_keychain_store.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace brimwell::host::testing {

// The fence the trust layer sends for an identity: its hex SHA-256 as bytes.
inline QByteArray identityDigest(const QByteArray& identity) {
    return corvel::base::Sha256::hexDigest(identity).toLatin1();
}

inline QString familyVault(const char* prefix, char digit) {
    return QString::fromLatin1(prefix) + QString(64, QLatin1Char(digit));
}

inline unsigned fileMode(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return status.st_mode & 07777;
}

}  // namespace brimwell::host::testing
