#pragma once

#include <QString>

namespace corvel::data::sqlite {

// A failure reported by SQLite (or by this layer on its behalf), carried as a value.
// extendedCode() is SQLite's extended result code (for example 1811 for a trigger's
// RAISE(ABORT, ...), 787 for a foreign-key violation); its low eight bits are the
// primary code. message() is SQLite's own text, unchanged, so that the abort code
// of a trigger reaches the repositories verbatim.
class SqliteError {
public:
    SqliteError(int extendedCode, QString message, QString operation = {}, QString sql = {});

    int extendedCode() const { return extendedCode_; }
    int primaryCode() const { return extendedCode_ & 0xff; }
    const QString& message() const { return message_; }
    // What this layer was doing ("open", "prepare", "step", "commit", ...).
    const QString& operation() const { return operation_; }
    // The statement being run, when there was one. Values are bound, never inlined,
    // so the text carries no user data.
    const QString& sql() const { return sql_; }

    // SQLITE_BUSY (5) or SQLITE_LOCKED (6): another connection or statement holds a
    // lock; trying again later can succeed.
    bool isBusy() const;
    bool isConstraint() const;           // SQLITE_CONSTRAINT (19), any variant
    bool isForeignKeyViolation() const;  // SQLITE_CONSTRAINT_FOREIGNKEY (787)
    bool isUniqueViolation() const;      // SQLITE_CONSTRAINT_UNIQUE (2067)
    bool isPrimaryKeyViolation() const;  // SQLITE_CONSTRAINT_PRIMARYKEY (1555)
    bool isTriggerAbort() const;         // SQLITE_CONSTRAINT_TRIGGER (1811): RAISE(...)
    bool isDiskFull() const;             // SQLITE_FULL (13)
    bool isCorrupt() const;              // SQLITE_CORRUPT (11) or SQLITE_NOTADB (26)
    bool isReadOnly() const;             // SQLITE_READONLY (8), any variant

    // For diagnostics: message, codes, SQLite's description of the code, operation
    // and statement.
    QString toString() const;

private:
    int extendedCode_;
    QString message_;
    QString operation_;
    QString sql_;
};

}  // namespace corvel::data::sqlite
