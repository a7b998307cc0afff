#pragma once

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/stage_a/stage_a_vocabulary.h"

#include "corvel_base/json/json.h"

#include <QString>

#include <optional>

namespace corvel::engine {

// Why an amount stays with its group or portfolio as one shared cost.
class StageARetentionTrace {
public:
    StageARetentionTrace(QString originalExpenseId, StageATargetKind targetKind,
                         std::optional<QString> targetId, QString reasonCode)
        : originalExpenseId_(std::move(originalExpenseId)),
          targetKind_(targetKind),
          targetId_(std::move(targetId)),
          reasonCode_(std::move(reasonCode)) {}

    const QString& originalExpenseId() const { return originalExpenseId_; }
    StageATargetKind targetKind() const { return targetKind_; }
    // Absent for a portfolio target.
    const std::optional<QString>& targetId() const { return targetId_; }
    const QString& reasonCode() const { return reasonCode_; }

    // {"original_expense_id", "target_kind", "target_id" (or null), "reason_code"}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("original_expense_id"), originalExpenseId_},
            {QStringLiteral("target_kind"), base::enumText(targetKind_)},
            {QStringLiteral("target_id"), optionalJsonText(targetId_)},
            {QStringLiteral("reason_code"), reasonCode_},
        };
    }

    friend bool operator==(const StageARetentionTrace&, const StageARetentionTrace&) = default;

private:
    QString originalExpenseId_;
    StageATargetKind targetKind_;
    std::optional<QString> targetId_;
    QString reasonCode_;
};

}  // namespace corvel::engine
