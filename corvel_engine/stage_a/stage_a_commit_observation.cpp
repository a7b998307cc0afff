#include "corvel_engine/stage_a/stage_a_commit_observation.h"

#include "corvel_engine/contracts/stable_finance_id.h"

#include <algorithm>

namespace corvel::engine {

namespace {

bool isStageALowerHexDigest(const QString& text) {
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

}  // namespace

bool StageACommitObservation::isWellFormed() const {
    return isStableFinanceId(originalExpenseId_) && isStableFinanceId(targetSnapshotId_) &&
           sourceRevision_ > 0 && targetAuthorityRevision_ > 0 &&
           isStageALowerHexDigest(inputFingerprint_);
}

base::JsonObject StageACommitObservation::toJson() const {
    return base::JsonObject{
        {QStringLiteral("original_expense_id"), originalExpenseId_},
        {QStringLiteral("source_revision"), sourceRevision_},
        {QStringLiteral("original_amount"), originalAmount_.toJson()},
        {QStringLiteral("target_snapshot_id"), targetSnapshotId_},
        {QStringLiteral("target_authority_revision"), targetAuthorityRevision_},
        {QStringLiteral("input_fingerprint"), inputFingerprint_},
        {QStringLiteral("calculation_version"), calculationVersion_.toJson()},
    };
}

}  // namespace corvel::engine
