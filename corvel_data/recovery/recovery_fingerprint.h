#pragma once

#include "corvel_data/recovery/recovery_file_failure.h"

#include <QString>

#include <QStringView>
#include <QtGlobal>
#include <string>

namespace corvel::data {

namespace sqlite {
class Connection;
}

// Bytes and hash of the files below one directory, or of the document areas of a workspace.
struct RecoveryDocumentHash {
    qint64 bytes = 0;
    QString hash;  // 64 lower-case hex digits

    friend bool operator==(const RecoveryDocumentHash&, const RecoveryDocumentHash&) = default;
};

// The proof of a workspace's content: the logical hash of its database and the hash of its
// document areas. Only the two hashes enter the digest; the byte counts feed the estimate of
// the room a replacement needs.
struct RecoveryFingerprint {
    QString databaseHash;   // 64 lower-case hex digits
    QString documentsHash;  // 64 lower-case hex digits
    qint64 databaseBytes = 0;
    qint64 documentsBytes = 0;

    // Lower-case hex SHA-256 of databaseHash + ":" + documentsHash.
    QString digest() const;

    friend bool operator==(const RecoveryFingerprint&, const RecoveryFingerprint&) = default;
};

// The name as an SQL identifier: in double quotes, every double quote inside doubled.
QString recoveryQuoteIdentifier(QStringView name);

// A real as the hashed lines write it: the shortest digits that read back to the same value,
// with ".0" on whole values below 10^21 (100.0) and exponent form outside 10^-6 to 10^21
// (1e+21, 1.5e-7); the infinities and NaN as the words "Infinity", "-Infinity", "NaN".
std::string recoveryRealText(double value);

// The logical hash of the database behind the connection: its user version, its schema text
// and every row of every table in column order, independent of page layout, free pages and
// the write-ahead log. Reads one table at a time and hashes lines as they are produced.
// Fails with "recovery_schema" for a table without columns, and with a database failure for
// SQLite's own errors.
RecoveryResult<QString> recoveryLogicalHash(sqlite::Connection& connection);

// The hash of the files below one directory: every file's relative path, length and SHA-256,
// in path order. A missing or empty directory hashes as "[]". A link or other odd entry
// anywhere below fails with "recovery_path".
RecoveryResult<RecoveryDocumentHash> recoveryDocumentHash(const QString& directory);

}  // namespace corvel::data
