#pragma once

#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/sqlite/connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace corvel::data {

inline void PrintTo(const RecoveryDocumentHash& hash, std::ostream* out) {
    *out << "{" << hash.bytes << ", " << hash.hash.toStdString() << "}";
}

}  // namespace corvel::data

namespace corvel::data::testing {

inline std::string recoveryText(const RecoveryFileFailure& failure) {
    return failure.toString().toStdString();
}

// The value of a recovery result, or the test's failure with the reason.
template <class T>
T recoveryValue(RecoveryResult<T> result) {
    if (!result) {
        throw std::runtime_error(recoveryText(result.error()));
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// The code of a failed recovery result; "" when it succeeded, "<kind>" for other kinds.
template <class T>
QString recoveryCode(const RecoveryResult<T>& result) {
    if (result) {
        return {};
    }
    if (result.error().kind != RecoveryFailureKind::recovery) {
        return QStringLiteral("<") + result.error().toString() + QStringLiteral(">");
    }
    return result.error().code;
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

inline void execSql(const QString& databaseFile, const QByteArray& sql) {
    auto connection = sqlite::Connection::open(databaseFile);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    if (auto done = connection->exec(sql); !done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
}

// A small workspace as the owner leaves it after closing: a database in WAL mode with its log
// folded in (no side files) and a few files in both document areas.
inline void makeRecoveryWorkspace(const QString& root) {
    QDir().mkpath(root);
    sqlite::OpenOptions options;
    options.journalMode = sqlite::JournalMode::Wal;
    auto connection = sqlite::Connection::open(RecoveryFiles::database(root), options);
    if (!connection) {
        throw std::runtime_error(connection.error().toString().toStdString());
    }
    auto done = connection->exec(
        "PRAGMA user_version = 61;"
        "CREATE TABLE portfolios (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
        "  cents INTEGER, rate REAL, logo BLOB);"
        "CREATE TABLE stays (id INTEGER PRIMARY KEY, portfolio_id TEXT NOT NULL, nights INTEGER);"
        "CREATE INDEX stays_by_portfolio ON stays (portfolio_id);"
        "CREATE TRIGGER stays_positive BEFORE INSERT ON stays WHEN NEW.nights < 0 "
        "  BEGIN SELECT RAISE(ABORT, 'negative'); END;"
        "INSERT INTO portfolios VALUES ('p1', 'Lake houses', 125000, 0.25, x'00ff10');"
        "INSERT INTO portfolios VALUES ('p2', 'City flats', NULL, NULL, NULL);"
        "INSERT INTO stays (portfolio_id, nights) VALUES ('p1', 3), ('p1', 5), ('p2', 2);");
    if (!done) {
        throw std::runtime_error(done.error().toString().toStdString());
    }
    connection->close();
    writeBytes(root + QStringLiteral("/documents/attachments/receipt.pdf"), "%PDF-1.7 receipt");
    writeBytes(root + QStringLiteral("/documents/attachments/2025/03/invoice.txt"), "invoice 17");
    writeBytes(root + QStringLiteral("/attachments/blob-a"), QByteArray(3000, 'a'));
}

// What a candidate's changes look like on disk: rows changed and added, a document added and
// one removed, in both areas.
inline void changeRecoveryCandidate(const QString& directory) {
    execSql(RecoveryFiles::database(directory),
            "UPDATE portfolios SET name = 'Lake houses (restored)' WHERE id = 'p1';"
            "INSERT INTO stays (portfolio_id, nights) VALUES ('p2', 7);");
    QFile::remove(directory + QStringLiteral("/documents/attachments/receipt.pdf"));
    writeBytes(directory + QStringLiteral("/documents/attachments/new/scan.png"), "png bytes");
    writeBytes(directory + QStringLiteral("/attachments/blob-b"), "second blob");
}

// `sqlite3 <file> .dump | sha256sum`: the hash of the database's content as the command line
// prints it.
inline QString dumpHash(const QString& databaseFile) {
    QProcess process;
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("sqlite3 \"$1\" .dump | sha256sum"),
                   QStringLiteral("sh"), databaseFile});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        throw std::runtime_error("sqlite3 .dump | sha256sum failed");
    }
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

// Every plain file below a directory as "<relative path> <SHA-256 of its bytes>", sorted: what a
// test compares to show that nothing of a tree changed.
inline QStringList treeContents(const QString& directory) {
    QStringList contents;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.append(
            QDir(directory).relativeFilePath(path) + QLatin1Char(' ') +
            QString::fromLatin1(
                QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex()));
    }
    contents.sort();
    return contents;
}

inline QString contentLine(const QString& relative, const QByteArray& bytes) {
    return relative + QLatin1Char(' ') +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            QDir().mkpath(target);
        } else {
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(path, target);
        }
    }
}

}  // namespace corvel::data::testing
