#pragma once

#include "corvel_data/sqlite/statement_gate.h"

#include <atomic>

namespace corvel::data {

// Keeps a workspace database read-only until its sync extension schema has been verified: set
// as the statement gate of a connection opened without start-up maintenance, it lets through
// only reads and a few harmless pragmas until it is released. Transactions and savepoints on
// the connection stay gated by it; their own BEGIN and COMMIT are not statements of the caller.
class ReceiverStartupGuard final : public sqlite::StatementGate {
public:
    // While not released: a SELECT (arguments allowed), "PRAGMA user_version", "PRAGMA
    // foreign_key_check", "PRAGMA foreign_keys", "PRAGMA synchronous", "PRAGMA table_info" or
    // "PRAGMA index_info" of one double-quoted plain name, and without arguments exactly "PRAGMA
    // foreign_keys = ON" or "PRAGMA busy_timeout = 5000" pass; anything else, and every batch,
    // fails with an SQLITE_AUTH error whose message is "receiver_foreground_required".
    std::optional<sqlite::SqliteError> refuse(
        const sqlite::GatedStatement& statement) const override;

    // From now on every statement passes. Calling it again changes nothing.
    void release() { released_.store(true); }
    bool isReleased() const { return released_.load(); }

private:
    std::atomic<bool> released_{false};
};

}  // namespace corvel::data
