#pragma once

#include "corvel_engine/scalars/money.h"
#include "corvel_engine/version/calculation_version.h"

#include "corvel_base/json/json.h"

#include <QString>

#include <cstdint>

namespace corvel::engine {

// What the caller reads about an expense and its target just before it writes a
// split: the commit contract compares it with the preview to be committed.
class StageACommitObservation {
public:
    StageACommitObservation(QString originalExpenseId, std::int64_t sourceRevision,
                            Money originalAmount, QString targetSnapshotId,
                            std::int64_t targetAuthorityRevision, QString inputFingerprint,
                            CalculationVersion calculationVersion)
        : originalExpenseId_(std::move(originalExpenseId)),
          sourceRevision_(sourceRevision),
          originalAmount_(std::move(originalAmount)),
          targetSnapshotId_(std::move(targetSnapshotId)),
          targetAuthorityRevision_(targetAuthorityRevision),
          inputFingerprint_(std::move(inputFingerprint)),
          calculationVersion_(std::move(calculationVersion)) {}

    const QString& originalExpenseId() const { return originalExpenseId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    const Money& originalAmount() const { return originalAmount_; }
    const QString& targetSnapshotId() const { return targetSnapshotId_; }
    std::int64_t targetAuthorityRevision() const { return targetAuthorityRevision_; }
    const QString& inputFingerprint() const { return inputFingerprint_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // Stable expense and snapshot ids, revisions above 0 and an input fingerprint of
    // 64 lower-case hex digits.
    bool isWellFormed() const;

    // {"original_expense_id", "source_revision", "original_amount", "target_snapshot_id",
    //  "target_authority_revision", "input_fingerprint", "calculation_version"}
    base::JsonObject toJson() const;

private:
    QString originalExpenseId_;
    std::int64_t sourceRevision_;
    Money originalAmount_;
    QString targetSnapshotId_;
    std::int64_t targetAuthorityRevision_;
    QString inputFingerprint_;
    CalculationVersion calculationVersion_;
};

}  // namespace corvel::engine
