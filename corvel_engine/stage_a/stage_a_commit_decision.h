#pragma once

#include "corvel_engine/stage_a/stage_a_allocation_preview.h"

#include "corvel_base/text/enum_text.h"

#include <QString>

namespace corvel::engine {

enum class StageACommitAction {
    commitNew,
};

inline base::EnumTextTable enumTextTable(StageACommitAction) {
    static constexpr base::EnumTextEntry texts[]{
        {StageACommitAction::commitNew, "commit_new", "commitNew"},
    };
    return {"StageACommitAction", texts};
}

// The go-ahead to write a verified preview as a new allocation version, all
// lines or none, under the idempotency key.
class StageACommitDecision {
public:
    StageACommitDecision(StageACommitAction action, QString idempotencyKey,
                         StageAAllocationPreview preview)
        : action_(action),
          idempotencyKey_(std::move(idempotencyKey)),
          preview_(std::move(preview)) {}

    StageACommitAction action() const { return action_; }
    const QString& idempotencyKey() const { return idempotencyKey_; }
    const StageAAllocationPreview& preview() const { return preview_; }

    // {"schema_version", "action", "idempotency_key", "preview_fingerprint",
    //  "original_expense_id", "original_amount_unchanged", "target_snapshot",
    //  "allocation_lines", "retained_amount", "private_excluded_amount" (only when
    //  present), "building_basis" (only with a basis), "calculation_version",
    //  "atomic_write_required", "partial_write_permitted", "persistence_owner",
    //  "workflow_consumer", "prior_receipt"}
    base::JsonObject toJson() const;

private:
    StageACommitAction action_;
    QString idempotencyKey_;
    StageAAllocationPreview preview_;
};

}  // namespace corvel::engine
