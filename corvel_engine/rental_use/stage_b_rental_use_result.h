#pragma once

#include "corvel_engine/rental_use/stage_b_calculation_request.h"
#include "corvel_engine/rounding/bounded_money_rounding_result.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::engine {

struct StageBRentalUseResultFields {
    QString resultId;
    // Empty while the fingerprint is being computed.
    QString resultFingerprint;
    StageBCalculationRequest request;
    StageBCalculationState state;
    // "complete", "true_zero", "incomplete_rental_use" or "profile_gap_or_boundary".
    QString qualityCode;
    QList<StageBReviewCode> reviewCodes = {};
    std::optional<ExactRatio> areaFactor = std::nullopt;
    std::optional<ExactRatio> nightFactor = std::nullopt;
    // The factor applied; absent when none could be resolved.
    std::optional<ExactRatio> exactFactor = std::nullopt;
    std::optional<BoundedMoneyRoundingResult> rounding = std::nullopt;
    QList<QString> profileIds = {};
    QList<QString> stayIds = {};
    QList<QString> overrideIds = {};
    QList<QString> warningMessageKeys = {};
};

// Which part of an amount belongs to rental use, the factor and inputs that
// decided it, and what was missing. The recorded amount itself never changes.
// Copies share one immutable body.
class StageBRentalUseResult {
public:
    // Takes the fields as given: stored results are rebuilt with it.
    explicit StageBRentalUseResult(StageBRentalUseResultFields fields)
        : f_(std::make_shared<const StageBRentalUseResultFields>(std::move(fields))) {}

    const QString& resultId() const { return f_->resultId; }
    const QString& resultFingerprint() const { return f_->resultFingerprint; }
    const StageBCalculationRequest& request() const { return f_->request; }
    const StageBSourceAmount& source() const { return f_->request.source(); }
    StageBCalculationState state() const { return f_->state; }
    const QString& qualityCode() const { return f_->qualityCode; }
    const QList<StageBReviewCode>& reviewCodes() const { return f_->reviewCodes; }
    const std::optional<ExactRatio>& areaFactor() const { return f_->areaFactor; }
    const std::optional<ExactRatio>& nightFactor() const { return f_->nightFactor; }
    const std::optional<ExactRatio>& exactFactor() const { return f_->exactFactor; }
    const std::optional<BoundedMoneyRoundingResult>& rounding() const { return f_->rounding; }
    const QList<QString>& profileIds() const { return f_->profileIds; }
    const QList<QString>& stayIds() const { return f_->stayIds; }
    const QList<QString>& overrideIds() const { return f_->overrideIds; }
    const QList<QString>& warningMessageKeys() const { return f_->warningMessageKeys; }

    // The rounded rental-use amount and what is left to other use; none without a
    // rounding.
    std::optional<Money> rentalUseAmount() const;
    std::optional<Money> nonRentalRemainder() const;

    // The "stage-b-rental-use-result-v1" document; "result_fingerprint" only when asked.
    base::JsonObject toJson(bool includeFingerprint = true) const;

private:
    std::shared_ptr<const StageBRentalUseResultFields> f_;
};

}  // namespace corvel::engine
