#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/recurring/recurring_enums.h"
#include "corvel_domain/recurring/recurring_expense_records.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Who changes recurring costs and when; the correlation id is fresh per change.
struct RecurringExpenseMutationContext {
    const DomainId portfolioId;
    const DomainId correlationId;
    const Instant occurredAt;
};

struct CreateRecurringTemplateCommand {
    const RecurringExpenseMutationContext context;
    const RecurringTemplateInput input;
};

struct UpdateRecurringTemplateCommand {
    const RecurringExpenseMutationContext context;
    const DomainId templateId;
    const std::int64_t expectedTemplateVersion;
    const RecurringTemplateInput input;
};

struct SetRecurringTemplateArchiveCommand {
    const RecurringExpenseMutationContext context;
    const DomainId templateId;
    // True archives, false restores.
    const bool archived;
};

// "recurring:v1:" and the lower-case hex SHA-256 of "<template id>|<due date>", so generating
// the same due date of a template twice names the same occurrence.
QString recurringOccurrenceIdempotencyKey(const DomainId& templateId, const LocalDate& dueDate);

struct GenerateRecurringOccurrenceCommand {
    const RecurringExpenseMutationContext context;
    const DomainId templateId;
    const std::int64_t templateVersion;
    const LocalDate dueDate;
    const LocalDate nextDueDate;
    const QString idempotencyKey;
    const OccurrenceConfirmationAuthorization authorization;
    const std::optional<LocalDate> serviceStartDate;
    const std::optional<LocalDate> serviceEndDate;
};

struct UpdateRecurringOccurrenceDraftCommand {
    const RecurringExpenseMutationContext context;
    const DomainId occurrenceId;
    const std::int64_t expectedDraftVersion;
    const RecurringOccurrenceDraftInput input;
};

struct ConfirmRecurringOccurrenceCommand {
    const RecurringExpenseMutationContext context;
    const DomainId occurrenceId;
    const std::int64_t expectedDraftVersion;
};

// Skips an occurrence, or undoes a skip.
struct ResolveRecurringOccurrenceCommand {
    const RecurringExpenseMutationContext context;
    const DomainId occurrenceId;
};

struct LinkRecurringOccurrenceAllocationsCommand {
    const RecurringExpenseMutationContext context;
    const DomainId occurrenceId;
    const DomainId stageAAllocationId;
};

}  // namespace corvel::domain
