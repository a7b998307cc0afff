#pragma once

#include "corvel_domain/contracts/persistence/income_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_enums.h"
#include "corvel_domain/income/income_inputs.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Commands of the income repository; each runs in one database transaction.

struct CommitStayBundleCommand {
    const StayInput stay;
    const QList<NightlyValueInput> nightlyValues;
    const QList<IncomeInput> incomeLines;
    const NightlyBreakdownState nightlyBreakdownState;
    const std::optional<QString> activeNightlyVersion;
    const DomainId auditCorrelationId;
    const Instant occurredAt;

    // The refusal "stay_bundle_input_invalid" when the suggested lifecycle breaks its rule.
    std::optional<IncomeFailure> suggestedLifecycleRefusal() const;
};

struct CommitIncomeBundleCommand {
    const DomainId portfolioId;
    const DomainId propertyId;
    const DomainId requestId;
    const DomainId manualEntryGroupId;
    const QList<IncomeInput> incomeLines;
    const DomainId auditCorrelationId;
    const Instant occurredAt;
};

struct CommitIncomeAdjustmentCommand {
    const DomainId portfolioId;
    const DomainId propertyId;
    const DomainId originalTransactionId;
    const DomainId requestId;
    const DomainId manualEntryGroupId;
    const IncomeInput adjustment;
    const QList<IncomeAdjustmentNightlyInput> nightlyValues;
    const DomainId auditCorrelationId;
    const Instant occurredAt;
};

struct CreateIncomeCommand {
    const DomainId portfolioId;
    const DomainId propertyId;
    const IncomeInput income;
    const DomainId auditCorrelationId;
    const Instant occurredAt;

    // The refusal "standalone_income_input_invalid" when the line claims a stay: a standalone
    // income has none to belong to.
    std::optional<IncomeFailure> standaloneRefusal() const;
};

struct UpdateStayNightlyCommand {
    const DomainId portfolioId;
    const DomainId stayId;
    const std::int64_t expectedAuthorityRevision;
    const QList<NightlyValueInput> nightlyValues;
    const NightlyBreakdownState nightlyBreakdownState;
    const std::optional<QString> activeNightlyVersion;
    const DomainId auditCorrelationId;
    const Instant occurredAt;
};

}  // namespace corvel::domain
