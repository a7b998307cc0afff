#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <QByteArrayView>

#include <optional>

namespace corvel::data::sqlite {

// What a statement gate sees of a statement before it runs.
struct GatedStatement {
    // The text as the caller gave it.
    QByteArrayView sql;
    // The parameters of a prepared statement; 0 for a batch.
    int parameterCount = 0;
    // Text run by Connection::exec, which may hold any number of statements.
    bool batch = false;
};

// A check every statement of a connection passes before SQLite runs it: prepare, cached
// prepare (also when the cache already holds it) and exec. The connection's own transaction
// and savepoint statements (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE) do not pass it, and
// statements prepared before the gate was set are not checked again when they step.
class StatementGate {
public:
    virtual ~StatementGate() = default;
    // Nothing when the statement may run; else the error its caller gets instead.
    virtual std::optional<SqliteError> refuse(const GatedStatement& statement) const = 0;
};

}  // namespace corvel::data::sqlite
