#pragma once

#include <QString>

#include <optional>

namespace corvel::data {

// The outcome of one run of a workspace replacement, as the owner reports it.
struct RecoveryRebaseResult {
    // True when the candidate was swapped in and settled.
    bool succeeded = false;
    // On failure, the code of the owner or recovery file failure that stopped the run, or
    // "recovery_rebase_failed" for any other error.
    std::optional<QString> code;

    friend bool operator==(const RecoveryRebaseResult&, const RecoveryRebaseResult&) = default;
};

}  // namespace corvel::data
