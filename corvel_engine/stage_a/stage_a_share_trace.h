#pragma once

#include "corvel_engine/stage_a/stage_a_vocabulary.h"

#include "corvel_base/json/json.h"

#include <QString>

namespace corvel::engine {

// Why one allocation line exists: which expense, target and method made it.
class StageAShareTrace {
public:
    StageAShareTrace(QString originalExpenseId, QString targetSnapshotId, QString propertyId,
                     StageAAllocationMethod method, QString reasonCode)
        : originalExpenseId_(std::move(originalExpenseId)),
          targetSnapshotId_(std::move(targetSnapshotId)),
          propertyId_(std::move(propertyId)),
          method_(method),
          reasonCode_(std::move(reasonCode)) {}

    const QString& originalExpenseId() const { return originalExpenseId_; }
    const QString& targetSnapshotId() const { return targetSnapshotId_; }
    const QString& propertyId() const { return propertyId_; }
    StageAAllocationMethod method() const { return method_; }
    const QString& reasonCode() const { return reasonCode_; }

    // {"original_expense_id", "target_snapshot_id", "property_id", "method", "reason_code"}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("original_expense_id"), originalExpenseId_},
            {QStringLiteral("target_snapshot_id"), targetSnapshotId_},
            {QStringLiteral("property_id"), propertyId_},
            {QStringLiteral("method"), base::enumText(method_)},
            {QStringLiteral("reason_code"), reasonCode_},
        };
    }

    friend bool operator==(const StageAShareTrace&, const StageAShareTrace&) = default;

private:
    QString originalExpenseId_;
    QString targetSnapshotId_;
    QString propertyId_;
    StageAAllocationMethod method_;
    QString reasonCode_;
};

}  // namespace corvel::engine
