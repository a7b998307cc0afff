#pragma once

#include "corvel_data/sqlite/sqlite_error.h"

#include <expected>
#include <utility>

namespace corvel::data::persistence_raise {

// Inside a repository operation a failure is thrown as a PersistenceException and mapped once,
// at the operation's boundary, into the repository's own result.

[[noreturn]] void raise(sqlite::SqliteError error);
// Stored rows the schema should have made impossible: the persistence failure
// "db_metadata_invalid".
[[noreturn]] void raiseCorrupt(const char* reason);
// A stored value that does not decode, or a broken rule of the repository's own:
// "db_internal_failure".
[[noreturn]] void raiseInternal(const char* detail);

template <typename T>
T need(std::expected<T, sqlite::SqliteError> done) {
    if (!done) {
        raise(std::move(done.error()));
    }
    return std::move(*done);
}
inline void need(std::expected<void, sqlite::SqliteError> done) {
    if (!done) {
        raise(std::move(done.error()));
    }
}

}  // namespace corvel::data::persistence_raise
