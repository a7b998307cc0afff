#pragma once

#include <QString>

#include <expected>

namespace corvel::data {

// What stopped a recovery file operation.
enum class RecoveryFailureKind {
    recovery,    // a check of the recovery files refused; `code` names the check
    fileSystem,  // the file system refused a call (create, rename, read, write, sync, delete)
    format,      // a marker file does not hold JSON text
    database,    // SQLite could not open or read a database that was being hashed
};

// The failure of every recovery file operation. Checks of the recovery files carry one
// snake_case code ("recovery_path", "recovery_marker_exists", ...); errors of the file
// system, of a marker's JSON and of SQLite carry no code and keep what the platform said.
struct RecoveryFileFailure {
    RecoveryFailureKind kind = RecoveryFailureKind::recovery;
    QString code;       // set for kind recovery only
    QString path;       // the entity concerned, when there is one
    int errorCode = 0;  // errno for fileSystem, SQLite's extended result code for database
    QString detail;     // the platform's message, or the operation that failed

    static RecoveryFileFailure check(QString code, QString path = {});
    static RecoveryFileFailure fileSystem(const QString& operation, QString path, int errorNumber);
    static RecoveryFileFailure format(QString path, QString message);
    static RecoveryFileFailure database(QString path, int extendedCode, QString message);

    bool isCheck(const QString& expectedCode) const {
        return kind == RecoveryFailureKind::recovery && code == expectedCode;
    }

    // "RecoveryFileFailure(<code>)" for a check; a readable sentence for the other kinds.
    QString toString() const;
};

template <class T>
using RecoveryResult = std::expected<T, RecoveryFileFailure>;

}  // namespace corvel::data
