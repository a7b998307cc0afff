#pragma once

#include "corvel_data/persistence/persistence_error.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvel::data {

// A write that would rewrite a claim's history: "claim_changed", "correction_history_immutable"
// or "payment_history_immutable".
class ReimbursementConflict {
public:
    explicit ReimbursementConflict(QString code) : code_(std::move(code)) {}
    const QString& code() const { return code_; }
    friend bool operator==(const ReimbursementConflict&, const ReimbursementConflict&) = default;

private:
    QString code_;
};

// Why an operation of the reimbursement stores failed. `code` is the conflict's code, the state
// error's message ("year_end_history_must_be_preserved"), the decoder's message, or for a
// database error the trigger's code when a trigger refused the write.
struct ReimbursementStoreError {
    enum class Kind { conflict, state, decode, persistence };

    Kind kind = Kind::persistence;
    QString code;
    std::optional<PersistenceError> cause;

    static ReimbursementStoreError of(const ReimbursementConflict& conflict) {
        return {Kind::conflict, conflict.code(), std::nullopt};
    }
    static ReimbursementStoreError persistence(PersistenceError error);
};

}  // namespace corvel::data
