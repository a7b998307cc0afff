#pragma once

#include <QString>

namespace corvel::sync {

// The failure value of the sync layers: one snake_case code that callers compare.
struct SyncFailure {
    QString code;

    friend bool operator==(const SyncFailure&, const SyncFailure&) = default;
};

}  // namespace corvel::sync
