#include "corvel_data/sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <utility>

namespace corvel::data::sqlite {

SqliteError::SqliteError(int extendedCode, QString message, QString operation, QString sql)
    : extendedCode_(extendedCode),
      message_(std::move(message)),
      operation_(std::move(operation)),
      sql_(std::move(sql)) {}

bool SqliteError::isBusy() const {
    return primaryCode() == SQLITE_BUSY || primaryCode() == SQLITE_LOCKED;
}

bool SqliteError::isConstraint() const {
    return primaryCode() == SQLITE_CONSTRAINT;
}

bool SqliteError::isForeignKeyViolation() const {
    return extendedCode_ == SQLITE_CONSTRAINT_FOREIGNKEY;
}

bool SqliteError::isUniqueViolation() const {
    return extendedCode_ == SQLITE_CONSTRAINT_UNIQUE;
}

bool SqliteError::isPrimaryKeyViolation() const {
    return extendedCode_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool SqliteError::isTriggerAbort() const {
    return extendedCode_ == SQLITE_CONSTRAINT_TRIGGER;
}

bool SqliteError::isDiskFull() const {
    return primaryCode() == SQLITE_FULL;
}

bool SqliteError::isCorrupt() const {
    return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB;
}

bool SqliteError::isReadOnly() const {
    return primaryCode() == SQLITE_READONLY;
}

QString SqliteError::toString() const {
    // Concatenated rather than QString::arg(): the message may itself contain "%1".
    QString text = message_ + QStringLiteral(" (code ") + QString::number(extendedCode_) +
                   QStringLiteral(", ") + QString::fromUtf8(sqlite3_errstr(extendedCode_)) +
                   QStringLiteral(")");
    if (!operation_.isEmpty()) {
        text += QStringLiteral(" during ") + operation_;
    }
    if (!sql_.isEmpty()) {
        text += QStringLiteral(" of: ") + sql_;
    }
    return text;
}

}  // namespace corvel::data::sqlite
