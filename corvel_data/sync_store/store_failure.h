#pragma once

#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_sync_protocol/canonical/protocol_format_error.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <utility>

namespace corvel::data {

// The journal code raises its failures as exceptions: a sync::SyncFailure for the codes callers
// branch on, a sync::ProtocolFormatError for a value the protocol layer refused, and an
// sqlite::SqliteError for the database. Inside a store section everything but a SyncFailure
// reaches the caller as "transaction_failed".
[[noreturn]] inline void failSync(const char* code) {
    throw sync::SyncFailure{QString::fromLatin1(code)};
}

[[noreturn]] inline void failSync(QString code) {
    throw sync::SyncFailure{std::move(code)};
}

inline void requireSync(bool condition, const char* code) {
    if (!condition) {
        failSync(code);
    }
}

template <class T>
T protocolValue(sync::ProtocolResult<T> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

inline void protocolCheck(sync::ProtocolCheck check) {
    if (!check) {
        throw std::move(check).error();
    }
}

template <class T>
T sqlValue(std::expected<T, sqlite::SqliteError> result) {
    if (!result) {
        throw std::move(result).error();
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

}  // namespace corvel::data
