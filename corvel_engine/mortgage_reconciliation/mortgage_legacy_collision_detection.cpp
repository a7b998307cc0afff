#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_collision_detection.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace corvel::engine {

namespace {

const QString& legacyProjectionRequired() {
    static const QString code = QStringLiteral("mortgage_property_projection_required");
    return code;
}

bool legacyRecordLive(const domain::MortgageRecord& record) {
    return record.state == domain::MortgageRecordState::active && record.sourceAvailable;
}

// A current confirmation of the record's present revision of an active, available annual
// document.
bool legacyConfirmationCounts(const domain::MortgageConfirmationRecord& confirmation,
                              const domain::MortgageRecord* record) {
    return confirmation.isCurrent && record != nullptr && legacyRecordLive(*record) &&
           record->revision == confirmation.sourceRevision &&
           record->input.kind() == domain::MortgageRecordKind::annualDocument;
}

}  // namespace

std::expected<QList<MortgageLegacyCollision>, QString> detectMortgageLegacyCollisions(
    const QList<MortgageLegacyExpenseCandidate>& candidates,
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const MortgageReportingPeriod& period, const QList<domain::MortgageRecord>& records) {
    QHash<domain::DomainId, const domain::MortgageRecord*> recordsById;
    for (const domain::MortgageRecord& record : records) {
        recordsById.insert(record.id, &record);
    }
    QList<MortgageLegacyCollision> collisions;
    for (const domain::MortgageConfirmationRecord& confirmation : confirmations) {
        const domain::MortgageRecord* record = recordsById.value(confirmation.recordId, nullptr);
        if (!legacyConfirmationCounts(confirmation, record)) {
            continue;
        }
        const domain::MortgageCategoryAmount& amount = confirmation.amount;
        if (!domain::supportsYearlyCost(amount.evidence()) && !amount.noCostPeriodReviewed()) {
            continue;
        }
        if (amount.coverageEnd().isBefore(amount.coverageStart())) {
            return std::unexpected(QStringLiteral("mortgage_reporting_invalid_period"));
        }
        const auto shared = MortgageReportingPeriod(amount.coverageStart(), amount.coverageEnd())
                                .intersection(period);
        if (!shared) {
            continue;
        }
        const domain::MortgageRecordInputFields& input = record->input.fields();
        if (!input.propertyId) {
            return std::unexpected(legacyProjectionRequired());
        }
        std::optional<MortgageReportingKey> key;
        try {
            key.emplace(*input.propertyId, amount.category(), input.currencyCode,
                        amount.obligationId());
        } catch (const std::invalid_argument& error) {
            return std::unexpected(QString::fromLatin1(error.what()));
        }
        for (const MortgageLegacyExpenseCandidate& candidate : candidates) {
            if (candidate.matchesKey(*key) && candidate.overlapsPeriod(*shared)) {
                collisions.append({*key, candidate.expense().id});
            }
        }
    }
    return collisions;
}

std::expected<bool, QString> canRetainLegacySubtotal(
    const QList<MortgageLegacyExpenseCandidate>& candidates, const MortgageReportingGroup& group,
    const QList<domain::MortgageRecord>& records) {
    if (!group.pieces.isEmpty()) {
        return false;
    }
    const MortgageReportingKey& key = group.key;
    for (const domain::MortgageRecord& record : records) {
        if (!legacyRecordLive(record)) {
            continue;
        }
        const domain::MortgageRecordInputFields& input = record.input.fields();
        if (!input.propertyId) {
            return std::unexpected(legacyProjectionRequired());
        }
        if (*input.propertyId != key.propertyId() || input.currencyCode != key.currencyCode()) {
            continue;
        }
        const bool loanCovers = key.category() == domain::MortgageCostCategory::interest &&
                                input.obligationId == key.obligationId();
        const bool amountCovers = std::ranges::any_of(
            input.categories, [&](const domain::MortgageCategoryAmount& amount) {
                return amount.category() == key.category() &&
                       amount.obligationId() == key.obligationId();
            });
        if (loanCovers || amountCovers) {
            return false;
        }
    }
    return std::ranges::any_of(candidates, [&](const MortgageLegacyExpenseCandidate& candidate) {
        return candidate.matchesKey(key);
    });
}

}  // namespace corvel::engine
