#pragma once

#include "corvel_domain/contracts/persistence/income_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_transaction_record.h"
#include "corvel_domain/income/stay_record.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// What the income repository answers for a committed stay bundle.
struct StayBundleRecord {
    const StayRecord stay;
    // Ordered by night, then provenance version, then id.
    const QList<StayNightlyValueRecord> nightlyValues;
    const QList<IncomeTransactionRecord> incomeTransactions;

    friend bool operator==(const StayBundleRecord&, const StayBundleRecord&) = default;
};

struct IncomeBundleRecord {
    const DomainId manualEntryGroupId;
    const QList<IncomeTransactionRecord> incomeTransactions;
    const DomainId auditCorrelationId;
    // True when the answer is the outcome of an earlier identical request, not a new write.
    const bool replay;

    friend bool operator==(const IncomeBundleRecord&, const IncomeBundleRecord&) = default;
};

class IncomeAdjustmentBundleRecord {
public:
    // A stored adjustment without its audit correlation id is corrupt metadata
    // ("adjustment_audit_correlation_missing").
    static std::expected<IncomeAdjustmentBundleRecord, IncomeFailure> create(
        IncomeTransactionRecord original, IncomeTransactionRecord adjustment,
        QList<IncomeAdjustmentNightlyValueRecord> nightlyValues,
        std::optional<DomainId> auditCorrelationId, bool replay);

    const IncomeTransactionRecord& original() const { return original_; }
    const IncomeTransactionRecord& adjustment() const { return adjustment_; }
    // Ordered by night, then id.
    const QList<IncomeAdjustmentNightlyValueRecord>& nightlyValues() const {
        return nightlyValues_;
    }
    const DomainId& auditCorrelationId() const { return auditCorrelationId_; }
    bool replay() const { return replay_; }

    friend bool operator==(const IncomeAdjustmentBundleRecord&,
                           const IncomeAdjustmentBundleRecord&) = default;

private:
    IncomeAdjustmentBundleRecord(IncomeTransactionRecord original,
                                 IncomeTransactionRecord adjustment,
                                 QList<IncomeAdjustmentNightlyValueRecord> nightlyValues,
                                 DomainId auditCorrelationId, bool replay);

    IncomeTransactionRecord original_;
    IncomeTransactionRecord adjustment_;
    QList<IncomeAdjustmentNightlyValueRecord> nightlyValues_;
    DomainId auditCorrelationId_;
    bool replay_;
};

// A possibly duplicated income transaction with what the duplicate warning shows of it.
struct IncomeDuplicateEvidence {
    const IncomeTransactionRecord transaction;
    const std::optional<QString> stayCheckIn;
    const std::optional<QString> stayCheckOut;
    const std::optional<DomainId> stayRequestId;
    const std::optional<QString> importProfile;
    const std::optional<QString> importRowIdentity;
    const std::optional<int> importRowIndex;
    // The stay's stored lifecycle is "cancelled" or "no_show".
    const bool stayCancelledOrNoShow;

    friend bool operator==(const IncomeDuplicateEvidence&,
                           const IncomeDuplicateEvidence&) = default;
};

}  // namespace corvel::domain
