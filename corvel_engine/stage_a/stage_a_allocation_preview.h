#pragma once

#include "corvel_engine/stage_a/stage_a_allocation_request.h"
#include "corvel_engine/stage_a/stage_a_retention_trace.h"
#include "corvel_engine/stage_a/stage_a_share.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvel::engine {

// The exact split of one request (or the decision to keep it shared), with all
// it takes to audit it and to verify it again by recomputation. The allocator
// makes previews; anything else that builds one (a stored preview read back) is
// checked by the commit contract before it is written.
class StageAAllocationPreview {
public:
    StageAAllocationPreview(QString previewId, QString inputFingerprint, QString fingerprint,
                            StageAAllocationRequest request, QList<StageAShare> shares,
                            std::optional<Money> retainedAmount,
                            std::optional<Money> privateExcludedAmount,
                            QList<QString> stableRemainderOrder, QList<QString> remainderWinnerIds,
                            QList<StageAWarningCode> warnings,
                            std::optional<StageARetentionTrace> retentionTrace,
                            CalculationVersion apportionmentVersion)
        : previewId_(std::move(previewId)),
          inputFingerprint_(std::move(inputFingerprint)),
          fingerprint_(std::move(fingerprint)),
          request_(std::move(request)),
          shares_(std::move(shares)),
          retainedAmount_(std::move(retainedAmount)),
          privateExcludedAmount_(std::move(privateExcludedAmount)),
          stableRemainderOrder_(std::move(stableRemainderOrder)),
          remainderWinnerIds_(std::move(remainderWinnerIds)),
          warnings_(std::move(warnings)),
          retentionTrace_(std::move(retentionTrace)),
          apportionmentVersion_(std::move(apportionmentVersion)) {}

    // "stage-a-preview:" + the first 32 hex digits of the input fingerprint.
    const QString& previewId() const { return previewId_; }
    // Digest of the request's canonical text.
    const QString& inputFingerprint() const { return inputFingerprint_; }
    // Digest of this preview's canonical text without the fingerprint member.
    const QString& fingerprint() const { return fingerprint_; }
    const StageAAllocationRequest& request() const { return request_; }
    // Empty when the amount is retained.
    const QList<StageAShare>& shares() const { return shares_; }
    const std::optional<Money>& retainedAmount() const { return retainedAmount_; }
    // Building-area splits only: the part on the building's unmapped area.
    const std::optional<Money>& privateExcludedAmount() const { return privateExcludedAmount_; }
    const QList<QString>& stableRemainderOrder() const { return stableRemainderOrder_; }
    const QList<QString>& remainderWinnerIds() const { return remainderWinnerIds_; }
    const QList<StageAWarningCode>& warnings() const { return warnings_; }
    const std::optional<StageARetentionTrace>& retentionTrace() const { return retentionTrace_; }
    const CalculationVersion& apportionmentVersion() const { return apportionmentVersion_; }

    // The same preview with another fingerprint.
    StageAAllocationPreview withFingerprint(QString fingerprint) const;

    // {"schema_version", "preview_id", "input_fingerprint", "fingerprint" (only when
    //  included), "request", "requested_scope", "resolved_scope", "requested_period",
    //  "resolved_period", "applicable_basis", "shares", "retained_amount",
    //  "private_excluded_amount" (only when present), "stable_remainder_order",
    //  "remainder_winner_ids", "warnings", "retention_trace", "calculation_version",
    //  "apportionment_version", "reconciliation"}
    base::JsonObject toJson(bool includeFingerprint = true) const;
    // The compact text of toJson() with the fingerprint: what is stored and compared.
    QByteArray toCanonicalJson() const;
    // The digest the fingerprint must equal: of the text without the fingerprint.
    QString computeFingerprint() const;

private:
    QString previewId_;
    QString inputFingerprint_;
    QString fingerprint_;
    StageAAllocationRequest request_;
    QList<StageAShare> shares_;
    std::optional<Money> retainedAmount_;
    std::optional<Money> privateExcludedAmount_;
    QList<QString> stableRemainderOrder_;
    QList<QString> remainderWinnerIds_;
    QList<StageAWarningCode> warnings_;
    std::optional<StageARetentionTrace> retentionTrace_;
    CalculationVersion apportionmentVersion_;
};

}  // namespace corvel::engine
