#include "corvel_domain/income/income_bundles.h"

#include <utility>

namespace corvel::domain {

IncomeAdjustmentBundleRecord::IncomeAdjustmentBundleRecord(
    IncomeTransactionRecord original, IncomeTransactionRecord adjustment,
    QList<IncomeAdjustmentNightlyValueRecord> nightlyValues, DomainId auditCorrelationId,
    bool replay)
    : original_(std::move(original)),
      adjustment_(std::move(adjustment)),
      nightlyValues_(std::move(nightlyValues)),
      auditCorrelationId_(std::move(auditCorrelationId)),
      replay_(replay) {}

std::expected<IncomeAdjustmentBundleRecord, IncomeFailure> IncomeAdjustmentBundleRecord::create(
    IncomeTransactionRecord original, IncomeTransactionRecord adjustment,
    QList<IncomeAdjustmentNightlyValueRecord> nightlyValues,
    std::optional<DomainId> auditCorrelationId, bool replay) {
    if (!auditCorrelationId) {
        const QString code = QStringLiteral("adjustment_audit_correlation_missing");
        return std::unexpected(IncomeFailure(
            IncomeFailureKind::persistence, code, false,
            PersistenceFailure(PersistenceFailureKind::corruptMetadata, code, false)));
    }
    return IncomeAdjustmentBundleRecord(std::move(original), std::move(adjustment),
                                        std::move(nightlyValues), std::move(*auditCorrelationId),
                                        replay);
}

}  // namespace corvel::domain
