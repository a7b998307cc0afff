#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

struct MortgageCategoryAmountOptions {
    std::optional<LocalDate> paymentDate = {};
    std::optional<DomainId> estimateBasisRecordId = {};
    std::optional<std::int64_t> estimateBasisVersion = {};
    std::optional<MortgageEstimateBasisKind> estimateBasisKind = {};
    std::optional<DomainId> paymentIdentityId = {};
    MortgagePaymentFunding paymentFunding = MortgagePaymentFunding::unknown;
    bool noCostPeriodReviewed = false;
    QList<DomainId> escrowLoanIds = {};
    bool escrowCoverageCompleteReviewed = false;
};

// One dated yearly cost of one obligation, with what evidences it and how it was paid. Its
// key names it in shares, flags, confirmations and default changes.
class MortgageCategoryAmount {
public:
    MortgageCategoryAmount(std::optional<std::int64_t> amountMinor, MortgageCostCategory category,
                           LocalDate coverageEnd, LocalDate coverageStart,
                           MortgageAmountEvidence evidence, DomainId obligationId,
                           QString provenance, MortgageCategoryAmountOptions options = {});

    MortgageCostCategory category() const { return category_; }
    const DomainId& obligationId() const { return obligationId_; }
    const std::optional<std::int64_t>& amountMinor() const { return amountMinor_; }
    const LocalDate& coverageStart() const { return coverageStart_; }
    const LocalDate& coverageEnd() const { return coverageEnd_; }
    MortgageAmountEvidence evidence() const { return evidence_; }
    const QString& provenance() const { return provenance_; }
    const std::optional<LocalDate>& paymentDate() const { return options_.paymentDate; }
    const std::optional<DomainId>& estimateBasisRecordId() const {
        return options_.estimateBasisRecordId;
    }
    const std::optional<std::int64_t>& estimateBasisVersion() const {
        return options_.estimateBasisVersion;
    }
    const std::optional<MortgageEstimateBasisKind>& estimateBasisKind() const {
        return options_.estimateBasisKind;
    }
    const std::optional<DomainId>& paymentIdentityId() const { return options_.paymentIdentityId; }
    MortgagePaymentFunding paymentFunding() const { return options_.paymentFunding; }
    bool noCostPeriodReviewed() const { return options_.noCostPeriodReviewed; }
    const QList<DomainId>& escrowLoanIds() const { return options_.escrowLoanIds; }
    bool escrowCoverageCompleteReviewed() const { return options_.escrowCoverageCompleteReviewed; }

    // Category, obligation, coverage start and end joined by ":", plus the payment identity.
    QString key() const;
    // Evidence that supports a yearly cost, with an amount.
    bool isCountable() const { return supportsYearlyCost(evidence_) && amountMinor_.has_value(); }

    base::JsonObject toJson() const;
    static record_json::Read<MortgageCategoryAmount> fromJson(const base::JsonObject& json);

private:
    std::optional<std::int64_t> amountMinor_ = {};
    MortgageCostCategory category_;
    LocalDate coverageEnd_;
    LocalDate coverageStart_;
    MortgageAmountEvidence evidence_;
    DomainId obligationId_;
    QString provenance_;
    MortgageCategoryAmountOptions options_;
};

}  // namespace corvel::domain
